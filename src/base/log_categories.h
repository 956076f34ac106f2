#pragma once
#include <QLoggingCategory>

// One logging category per layer, named after its folder ("telvanto.player"),
// all writing through DebugLog's sink. QT_LOGGING_RULES picks layers, e.g.
// "telvanto.*.info=false;telvanto.player.info=true".
Q_DECLARE_LOGGING_CATEGORY(logApp)
Q_DECLARE_LOGGING_CATEGORY(logControllers)
Q_DECLARE_LOGGING_CATEGORY(logPlatform)
Q_DECLARE_LOGGING_CATEGORY(logPlayer)
Q_DECLARE_LOGGING_CATEGORY(logCatalogue)
Q_DECLARE_LOGGING_CATEGORY(logPlaylist)
Q_DECLARE_LOGGING_CATEGORY(logBackend)
