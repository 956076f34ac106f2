#pragma once
class QQuickWindow;

// Applies the main window's options, in order: no system title bar, back to
// a normal window, 1200 x 600, centred on the screen under the pointer,
// minimum size, shown in the taskbar, title, then shown, raised and focused.
namespace WindowOptions {
void apply(QQuickWindow *window);
}
