#define TELVANTO_MPV_LIBRARY_IMPL
#include "mpv_library.h"

#include <QThreadPool>
#include <dlfcn.h>
#include <mutex>

namespace {
MpvLibrary g_library;
std::once_flag g_once;

mpv_handle *noHandle() { return nullptr; }
const char *noLibrary(int) { return "libmpv could not be loaded"; }

void open()
{
    void *lib = nullptr;
    for (const char *name : {"libmpv.so.2", "libmpv.so.1", "libmpv.so"})
        if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
            break;
    bool complete = lib != nullptr;
#define TELVANTO_MPV_RESOLVE(name)                                                                                     \
    if (lib) {                                                                                                         \
        g_library.name##_fn = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                  \
        complete = complete && g_library.name##_fn;                                                                    \
    }
    TELVANTO_MPV_FUNCTIONS(TELVANTO_MPV_RESOLVE)
#undef TELVANTO_MPV_RESOLVE
    g_library.loaded = complete;
    if (!complete) {
        g_library.mpv_create_fn = &noHandle;
        g_library.mpv_error_string_fn = &noLibrary;
    }
}
} // namespace

void MpvLibrary::loadInBackground()
{
    QThreadPool::globalInstance()->start([] { std::call_once(g_once, open); });
}

const MpvLibrary &MpvLibrary::get()
{
    std::call_once(g_once, open);
    return g_library;
}
