/*
 * Opens libmpv with dlopen, fills one shared table of function pointers, and queues calls that
 * must wait for it. The opening runs once, on a pool thread or in the first get(), whichever comes
 * first; the other waits for it. Queued calls are handed to the GUI thread afterwards by the pool
 * task. This define has to precede the header, since it keeps out the macros that would send the
 * mpv_ names used here through the table.
 */
#define TELVANTO_MPV_LIBRARY_IMPL
#include "mpv_library.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <utility>
#include <vector>

namespace {
MpvLibrary g_library;
std::once_flag g_once;
// Separate from g_once: it limits the pool task to one, even when get() has already opened the
// library.
std::once_flag g_started;
// Calls waiting for the library; g_open is set once they have been posted.
std::mutex g_waitersMutex;
bool g_open = false;
std::atomic<bool> g_deferred{false};
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_waiters;

// Runs f on the GUI thread, unless context has gone by then.
void post(QPointer<QObject> context, std::function<void()> f)
{
    // With no application object there is no event loop to post to, so the call is dropped.
    if (!QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context = std::move(context), f = std::move(f)] {
            if (context)
                f();
        },
        Qt::QueuedConnection);
}

mpv_handle *noHandle() { return nullptr; }
const char *noLibrary(int) { return "libmpv could not be loaded"; }

void open()
{
    // Stays null when neither name opens. RTLD_NOW makes unresolved functions fail in dlopen
    // rather than at a later call.
    void *lib = nullptr;
    // libmpv.so.1 holds client API 1.x, which the program does not use.
    for (const char *name : {"libmpv.so.2", "libmpv.so"})
        if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
            break;
    bool complete = lib != nullptr;
// One absent function is enough to clear `complete`, and the whole library is then refused.
#define TELVANTO_MPV_RESOLVE(name)                                                                                     \
    if (lib) {                                                                                                         \
        g_library.name##_fn = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                  \
        complete = complete && g_library.name##_fn;                                                                    \
    }
    TELVANTO_MPV_FUNCTIONS(TELVANTO_MPV_RESOLVE)
#undef TELVANTO_MPV_RESOLVE
    if (!complete) {
        g_library.failure = QStringLiteral("libmpv could not be loaded");
    } else {
        // Called only once every pointer is known to be set.
        g_library.clientApi = g_library.mpv_client_api_version_fn();
        if (!MpvLibrary::acceptsClientApi(g_library.clientApi)) {
            g_library.failure =
                QStringLiteral("libmpv's client API %1.%2 is not one this program was written for (2.x)")
                    .arg(g_library.clientApi >> 16)
                    .arg(g_library.clientApi & 0xffff);
            complete = false;
        }
    }
    g_library.loaded = complete;
    if (!complete) {
        // Replaces even a pointer that did resolve, so a library refused for its version cannot
        // hand out a handle.
        g_library.mpv_create_fn = &noHandle;
        g_library.mpv_error_string_fn = &noLibrary;
    }
}
} // namespace

// The major number sits above the low 16 bits: 2.3 is 131075, which shifts down to 2.
bool MpvLibrary::acceptsClientApi(unsigned long version) { return version >> 16 == 2; }

bool MpvLibrary::loadfileTakesIndex(unsigned long version) { return version >= (2UL << 16 | 3); }

void MpvLibrary::loadInBackground()
{
    std::call_once(g_started, [] {
        QThreadPool::globalInstance()->start([] {
            std::call_once(g_once, open);
            std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
            {
                // Setting the flag and taking the list under one lock loses no call: whenLoaded()
                // either queued before the swap or sees g_open and posts by itself.
                std::lock_guard lock(g_waitersMutex);
                g_open = true;
                waiters.swap(g_waiters);
            }
            for (auto &[context, f] : waiters)
                post(std::move(context), std::move(f));
        });
    });
}

void MpvLibrary::deferLoading() { g_deferred = true; }

bool MpvLibrary::loadingDeferred() { return g_deferred; }

void MpvLibrary::whenLoaded(QObject *context, std::function<void()> f)
{
    if (!g_deferred)
        loadInBackground();
    std::lock_guard lock(g_waitersMutex);
    // Even when the library is already open, f is posted and does not run inside this call.
    if (g_open)
        post(context, std::move(f));
    else
        g_waiters.emplace_back(context, std::move(f));
}

const MpvLibrary &MpvLibrary::get()
{
    // Opening here leaves queued calls waiting; the task in loadInBackground() releases them.
    std::call_once(g_once, open);
    return g_library;
}
