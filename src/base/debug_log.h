#pragma once
#include "base/log_categories.h"

#include <QString>
#include <functional>

// The program's one diagnostic routine. Start-up replaces it by one that
// discards its text, unless TELVANTO_DEBUG=1 asks to keep it (to stderr).
// Each line names its layer's category (base/log_categories.h); a category
// that QT_LOGGING_RULES turns off at info level writes nothing.
namespace DebugLog {
using Sink = std::function<void(const QString &)>;
void write(const QLoggingCategory &category, const QString &line);
void setSink(Sink sink);    // tests capture lines through this
void muteUnlessRequested(); // start-up step: discard unless TELVANTO_DEBUG=1
// A text no line may show (an account's password): from now on every line
// has it, as is and percent-encoded, replaced by "***".
void addSecret(const QString &secret);
} // namespace DebugLog
