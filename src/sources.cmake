# The source files of each library, one list per folder. The fuzz build
# (fuzz/CMakeLists.txt) compiles the same lists with its own sanitizers.

set(TELVANTO_BASE_SOURCES
    base/assign_if_changed.h
    base/cache_pruning.cpp base/cache_pruning.h
    base/content_type.h
    base/debug_log.cpp base/debug_log.h
    base/log_categories.cpp base/log_categories.h
    base/exact_utf8.h
    base/memory_release.cpp base/memory_release.h
    base/notifier.h
    base/package_info.cpp base/package_info.h
    base/reply_limits.h
    base/reply_ptr.h
    base/settings.cpp base/settings.h
    base/stream_address_policy.cpp base/stream_address_policy.h
)

set(TELVANTO_MODELS_SOURCES
    models/bounded_json.h
    models/json_members.h
    models/message_model.cpp models/message_model.h
    models/playlist_item.cpp models/playlist_item.h
    models/remote_model.cpp models/remote_model.h
)

set(TELVANTO_PLAYLIST_SOURCES
    playlist/catchup.cpp playlist/catchup.h
    playlist/guide_matching.cpp playlist/guide_matching.h
    playlist/guide_refs.cpp playlist/guide_refs.h
    playlist/m3u_parser.cpp playlist/m3u_parser.h
    playlist/playlist_body.cpp playlist/playlist_body.h
    playlist/region_fallback.cpp playlist/region_fallback.h
    playlist/string_pool.h
    playlist/stream_options.cpp playlist/stream_options.h
    playlist/text_scan.h
    playlist/utf8_text.cpp playlist/utf8_text.h
    playlist/xtream_address.cpp playlist/xtream_address.h
    playlist/xtream_documents.cpp playlist/xtream_documents.h
)

set(TELVANTO_CATALOGUE_SOURCES
    catalogue/playlist_loader.cpp catalogue/playlist_loader.h
    catalogue/cut_reply.h
    catalogue/guide_cache.cpp catalogue/guide_cache.h
    catalogue/guide_schedule.cpp catalogue/guide_schedule.h
    catalogue/guide_store.cpp catalogue/guide_store.h
    catalogue/inflating_reader.cpp catalogue/inflating_reader.h
    catalogue/list_copies.cpp catalogue/list_copies.h
    catalogue/playlist_download.cpp catalogue/playlist_download.h
    catalogue/playlist_file.cpp catalogue/playlist_file.h
    catalogue/xmltv_reader.cpp catalogue/xmltv_reader.h
    catalogue/xtream_client.cpp catalogue/xtream_client.h
)

set(TELVANTO_BACKEND_SOURCES
    backend/backend_client.cpp backend/backend_client.h
    backend/backend_result.h
    backend/cookie_jar.cpp backend/cookie_jar.h
    backend/database_service.cpp backend/database_service.h
    backend/feedback_service.cpp backend/feedback_service.h
)

set(TELVANTO_PLAYER_SOURCES
    player/file_options.h
    player/media_player.cpp player/media_player.h
    player/media_tracks.cpp player/media_tracks.h
    player/stream_recorder.cpp player/stream_recorder.h
    player/mpv_library.cpp player/mpv_library.h
    player/mpv_node.h
    player/mpv_properties.h
    player/video_item.cpp player/video_item.h
    player/video_surface.cpp player/video_surface.h
)

# The stored preferences and their INI form: Qt Core only, so the fuzz build
# takes them without the rest of the platform folder.
set(TELVANTO_PREFERENCE_SOURCES
    platform/ini_codec.cpp platform/ini_codec.h
    platform/preference_store.cpp platform/preference_store.h
)

set(TELVANTO_APP_SOURCES
    app/app_bindings.cpp app/app_bindings.h
    app/app_launcher.cpp app/app_launcher.h
    app/qml_foreign_types.h
    controllers/channel_list_model.cpp controllers/channel_list_model.h
    controllers/channel_memory.cpp controllers/channel_memory.h
    controllers/channel_zapping.cpp controllers/channel_zapping.h
    controllers/controller.h
    controllers/controller_registry.cpp controllers/controller_registry.h
    controllers/dialog_request.h
    controllers/favorites_history.cpp controllers/favorites_history.h
    controllers/history_names.cpp controllers/history_names.h
    controllers/home_controller.cpp controllers/home_controller.h
    controllers/keyboard_navigation.cpp controllers/keyboard_navigation.h
    controllers/list_status.cpp controllers/list_status.h
    controllers/main_controller.cpp controllers/main_controller.h
    controllers/main_controller_catalogue.cpp
    controllers/main_controller_copies.cpp
    controllers/main_controller_favorites.cpp
    controllers/main_controller_sources.cpp
    controllers/programme_guide.cpp controllers/programme_guide.h
    controllers/guide_grid.cpp controllers/guide_grid.h
    controllers/remote_controller.cpp controllers/remote_controller.h
    controllers/remote_controller_links.cpp
    controllers/remote_controller_notices.cpp
    controllers/source_controller.cpp controllers/source_controller.h
    controllers/source_controller_loading.cpp
    controllers/source_list.cpp controllers/source_list.h
    controllers/text_field_controller.h
    controllers/video_input.cpp controllers/video_input.h
    controllers/video_player_controller.cpp controllers/video_player_controller.h
    controllers/live_timeshift.cpp controllers/live_timeshift.h
    controllers/channel_recorder.cpp controllers/channel_recorder.h
    controllers/recording_name.cpp controllers/recording_name.h
    controllers/volume_control.cpp controllers/volume_control.h
    platform/gl_driver_warmup.cpp platform/gl_driver_warmup.h
    platform/logo_provider.cpp platform/logo_provider.h
    platform/logo_thumbnails.cpp platform/logo_thumbnails.h
    ${TELVANTO_PREFERENCE_SOURCES}
    platform/secret_store.cpp platform/secret_store.h
    platform/single_instance.cpp platform/single_instance.h
    platform/wake_lock.cpp platform/wake_lock.h
    platform/window_options.cpp platform/window_options.h
    themes/languages.cpp themes/languages.h
    themes/theme.cpp themes/theme.h
)
