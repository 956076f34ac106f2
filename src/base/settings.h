#pragma once
#include <QString>
#include <QtGlobal>

// The program's built-in settings. Each has a default and can be overridden
// by an environment variable TELVANTO_<NAME_IN_UPPER_SNAKE_CASE>, so tests and
// the demo can point the program at loopback servers.
namespace Settings {
QString playlistBaseUrl();
QString appwriteEndpoint();
QString appwriteProjectId();
QString appwriteDatabaseId();
QString remoteConfigCollectionId();
QString remoteConfigDocumentId();
QString messageCollectionId();
QString defaultSiteUrl();
QString defaultTelegramUrl();
QString developerEmail();
QString feedbackEndpoint();
QString feedbackProjectId();
QString feedbackSecret();
// Multiplies every time limit on reading from the network (ReadLimits); tests
// set it below 1 so that a stalled server is given up in a second or two.
// Default 1; values outside (0, 1000] count as 1.
double readLimitScale();

// The most the live buffer's file may take on disk, in bytes (libmpv's
// disk cache only grows while a file is open). Default 2 GiB; values
// below 64 KiB count as the default.
qint64 timeshiftDiskBudget();

// "playlistBaseUrl" -> "TELVANTO_PLAYLIST_BASE_URL"
QString environmentName(const char *settingName);
} // namespace Settings
