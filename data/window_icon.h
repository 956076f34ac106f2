#pragma once

#include <QIcon>

namespace WindowIcon {

// The application icon in every size compiled into the program.
QIcon icon();

// Sets it as the icon of every window the application opens.
void apply();

} // namespace WindowIcon
