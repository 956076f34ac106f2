#pragma once
#include <QStringList>
#include <functional>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;
class QGuiApplication;

// Start-up of the program, shared by the entry and the window tests.
namespace AppLauncher {
// Before the application object: the allocator's thresholds, OpenGL for the
// scene graph (libmpv renders through it), a texture atlas sized for the logos.
void prepareToolkit();
// After it: numeric locale for libmpv, names for the platform's folders;
// the session bus is connected to on a pool thread.
void prepareApplication(QGuiApplication &app);
// One program at a time for one preferences folder (platform/single_instance).
// When another already runs, hands it this start's arguments and the
// desktop's activation token (read from the environment before the
// application object, which clears it), and answers the exit status: this
// start then ends without a window and without reading the preferences.
// Answers nothing when this program is the one that runs; later starts'
// arguments are then logged, and they bring the window (see start) forward.
std::optional<int> handOverToRunningProgram(const QStringList &arguments, const QString &activationToken);
// The program's arguments, or a later start's: the first, a playlist's
// address or file or an account's address, is added as a source and shown.
void openArguments(const QStringList &arguments);
// Paths made absolute (against this start's folder); addresses as they are.
QStringList absoluteArguments(const QStringList &arguments);
// The arguments as the log shows them: addresses without user names,
// passwords or queries (an account's address holds its password).
QString argumentsForLog(const QStringList &arguments);
// The desktop's token for bringing a window to the front, from the environment.
QString activationTokenFromEnvironment();
// The program's entry only: libmpv is opened once the channel list is up
// (see start), not when the player is built while the window comes up.
void loadMediaLayerAfterLaunch();
// Creates and registers the main controller (its start-up begins), imports
// the window's QML modules, starts loading the OpenGL driver on a pool
// thread, then builds the root view; the window options are applied on the
// next loop turn. Returns the window, or nullptr if the view could not be
// built.
QQuickWindow *start(QQmlApplicationEngine &engine, bool muteDebugLog = true);
// Runs `action` on the GUI thread once, after the window's first frame.
void afterFirstFrame(QQuickWindow *window, std::function<void()> action);
} // namespace AppLauncher
