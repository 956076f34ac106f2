#pragma once
#include <QString>
#include <functional>

// The program's one diagnostic routine. Start-up replaces it by one that
// discards its text, unless TELVANTO_DEBUG=1 asks to keep it (to stderr).
namespace DebugLog {
using Sink = std::function<void(const QString &)>;
void write(const QString &line);
void setSink(Sink sink);    // tests capture lines through this
void muteUnlessRequested(); // start-up step: discard unless TELVANTO_DEBUG=1
} // namespace DebugLog
