#include "log_categories.h"

// Lines are diagnostics worth keeping when the log is asked for: info level.
Q_LOGGING_CATEGORY(logApp, "telvanto.app", QtInfoMsg)
Q_LOGGING_CATEGORY(logControllers, "telvanto.controllers", QtInfoMsg)
Q_LOGGING_CATEGORY(logPlatform, "telvanto.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(logPlayer, "telvanto.player", QtInfoMsg)
Q_LOGGING_CATEGORY(logCatalogue, "telvanto.catalogue", QtInfoMsg)
Q_LOGGING_CATEGORY(logPlaylist, "telvanto.playlist", QtInfoMsg)
Q_LOGGING_CATEGORY(logBackend, "telvanto.backend", QtInfoMsg)
