#include "window_options.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace WindowOptions {

void apply(QQuickWindow *window)
{
    // 1. Hidden title bar: the sidebar draws the window's buttons and moves it.
    window->setFlags((window->flags() & ~Qt::WindowType_Mask) | Qt::Window | Qt::FramelessWindowHint);
    // 2. Leave full screen, maximised or minimised.
    window->setWindowStates(Qt::WindowNoState);
    // 3. Size.
    const QSize size(1200, 600);
    window->resize(size);
    // 4. Centre on the screen that holds the pointer, else the primary one.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        if (area.isEmpty())
            area = screen->geometry();
        window->setScreen(screen);
        window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // 5. Minimum size.
    window->setMinimumSize(size);
    // 6. Shown in the taskbar: a normal top-level window is (no Qt::Tool flag).
    // 7. Title.
    window->setTitle(QStringLiteral("Telvanto"));
    // 8. Show as the active window, then focus.
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace WindowOptions
