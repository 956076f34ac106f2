#pragma once
#include <functional>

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
