#pragma once
// libmpv, opened at run time instead of by the dynamic loader. libmpv brings
// some two hundred libraries (its codecs, outputs and their dependencies);
// loaded with the program they cost more processor time before the window
// appears than everything else the program loads. Opened here, they load in
// the background while the window and the first playlist come up, and the
// player waits for them only when it is created.
//
// Include this after <mpv/client.h> / <mpv/render.h> in every file that calls
// libmpv: each mpv_... call below goes through the table.
#include <QObject>
#include <functional>
#include <mpv/client.h>
#include <mpv/render.h>

// The formatter reflows this list differently on each run.
// clang-format off
#define TELVANTO_MPV_FUNCTIONS(X)                                                                                    \
    X(mpv_create) X(mpv_initialize) X(mpv_terminate_destroy) X(mpv_set_option_string) X(mpv_set_property)            \
    X(mpv_set_property_string) X(mpv_get_property) X(mpv_free_node_contents) X(mpv_command) X(mpv_command_string)    \
    X(mpv_observe_property) X(mpv_request_log_messages) X(mpv_set_wakeup_callback) X(mpv_wait_event)                 \
    X(mpv_hook_add) X(mpv_hook_continue) X(mpv_error_string) X(mpv_render_context_create)                            \
    X(mpv_render_context_free) X(mpv_render_context_render) X(mpv_render_context_report_swap)                       \
    X(mpv_render_context_set_update_callback) X(mpv_render_context_update) X(mpv_client_api_version)
// clang-format on

struct MpvLibrary
{
#define TELVANTO_MPV_MEMBER(name) decltype(&::name) name##_fn = nullptr;
    TELVANTO_MPV_FUNCTIONS(TELVANTO_MPV_MEMBER)
#undef TELVANTO_MPV_MEMBER
    bool loaded = false;
    unsigned long clientApi = 0; // the opened library's client API version (major << 16 | minor)
    QString failure;             // why the library is not used, when it is not

    // The client APIs the program was written for: 2.x, from mpv 0.35 (2.0)
    // on. A library of another major version is not used.
    static bool acceptsClientApi(unsigned long version);
    // mpv 0.38 (client API 2.3) put a playlist index before the per-file
    // options of "loadfile".
    static bool loadfileTakesIndex(unsigned long version);

    // Starts opening the library on a thread of Qt's pool; returns at once.
    // The dynamic loader holds its lock for the whole opening: meanwhile no
    // other thread can start or load a plugin.
    static void loadInBackground();
    // From now on whenLoaded() no longer starts the opening: whoever called
    // this calls loadInBackground() when the program can spare the loader.
    static void deferLoading();
    static bool loadingDeferred();
    // Calls f on the GUI thread once the library is open (or could not be
    // opened), unless context is gone by then; starts the opening unless it
    // is deferred. The player is created this way: waiting in get() would
    // hold the GUI thread for the whole opening.
    static void whenLoaded(QObject *context, std::function<void()> f);
    // The table, once the library is open (waits for it, or opens it here).
    // When it cannot be opened, or its client API is not one the program
    // was written for, mpv_create answers null and nothing else is called,
    // as when libmpv itself fails to start; `failure` says why.
    static const MpvLibrary &get();
};

#ifndef TELVANTO_MPV_LIBRARY_IMPL
#define mpv_create (MpvLibrary::get().mpv_create_fn)
#define mpv_initialize (MpvLibrary::get().mpv_initialize_fn)
#define mpv_terminate_destroy (MpvLibrary::get().mpv_terminate_destroy_fn)
#define mpv_set_option_string (MpvLibrary::get().mpv_set_option_string_fn)
#define mpv_set_property (MpvLibrary::get().mpv_set_property_fn)
#define mpv_set_property_string (MpvLibrary::get().mpv_set_property_string_fn)
#define mpv_get_property (MpvLibrary::get().mpv_get_property_fn)
#define mpv_free_node_contents (MpvLibrary::get().mpv_free_node_contents_fn)
#define mpv_command (MpvLibrary::get().mpv_command_fn)
#define mpv_command_string (MpvLibrary::get().mpv_command_string_fn)
#define mpv_observe_property (MpvLibrary::get().mpv_observe_property_fn)
#define mpv_request_log_messages (MpvLibrary::get().mpv_request_log_messages_fn)
#define mpv_set_wakeup_callback (MpvLibrary::get().mpv_set_wakeup_callback_fn)
#define mpv_wait_event (MpvLibrary::get().mpv_wait_event_fn)
#define mpv_hook_add (MpvLibrary::get().mpv_hook_add_fn)
#define mpv_hook_continue (MpvLibrary::get().mpv_hook_continue_fn)
#define mpv_error_string (MpvLibrary::get().mpv_error_string_fn)
#define mpv_render_context_create (MpvLibrary::get().mpv_render_context_create_fn)
#define mpv_render_context_free (MpvLibrary::get().mpv_render_context_free_fn)
#define mpv_render_context_render (MpvLibrary::get().mpv_render_context_render_fn)
#define mpv_render_context_report_swap (MpvLibrary::get().mpv_render_context_report_swap_fn)
#define mpv_render_context_set_update_callback (MpvLibrary::get().mpv_render_context_set_update_callback_fn)
#define mpv_render_context_update (MpvLibrary::get().mpv_render_context_update_fn)
#define mpv_client_api_version (MpvLibrary::get().mpv_client_api_version_fn)
#endif
