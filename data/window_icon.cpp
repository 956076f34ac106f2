/*
 * Builds one icon from PNG resources, one for each size in a compile-time list, and hands it to
 * the application as the icon for its windows.
 */
#include "window_icon.h"

#include <QGuiApplication>
#include <QString>

namespace WindowIcon {

QIcon icon()
{
    QIcon result;
    // TELVANTO_ICON_SIZES: the rendered sizes, separated by commas.
    const QString sizes = QStringLiteral(TELVANTO_ICON_SIZES);
    for (const QString &size : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.addFile(QStringLiteral(":/icons/telvanto/%1/" TELVANTO_APP_ID ".png").arg(size));
    return result;
}

void apply() { QGuiApplication::setWindowIcon(icon()); }

} // namespace WindowIcon
