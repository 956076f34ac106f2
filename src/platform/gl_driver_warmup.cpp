#include "gl_driver_warmup.h"

#include <QGuiApplication>
#include <QThreadPool>

#if defined(TELVANTO_GLX_WARMUP)
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#endif

namespace GlDriverWarmup {

#if defined(TELVANTO_GLX_WARMUP)
namespace {
// A display connection of its own: Qt's connection and its lazily set-up
// OpenGL integration are never touched from another thread. Asking the
// display for its configurations makes Mesa load and start the driver;
// closing the connection before Qt holds the driver would unload it again.
std::atomic<Display *> g_display{nullptr};
} // namespace

void start()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QThreadPool::globalInstance()->start([] {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int count = 0;
        if (GLXFBConfig *configs = glXGetFBConfigs(display, DefaultScreen(display), &count))
            XFree(configs);
        g_display.store(display);
    });
}

void finish()
{
    // Runs after the first frame, long after the task has ended; a task
    // that has not (no display, or still waiting) keeps its connection.
    if (Display *display = g_display.exchange(nullptr))
        XCloseDisplay(display);
}
#else
void start() {}
void finish() {}
#endif

} // namespace GlDriverWarmup
