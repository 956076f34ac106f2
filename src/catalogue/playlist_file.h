#pragma once
#include "catalogue/playlist_download.h"

#include <QString>
#include <QCoro/QCoroTask>

// A playlist file the user chose on this machine, read and parsed on a
// thread of Qt's pool (plain or gzip-compressed, as a download), so a large
// file never stalls the window.
namespace PlaylistFile {
// The largest file read, as PlaylistDownloader's largest body.
inline constexpr qint64 kLargestFile = PlaylistDownloader::kLargestBody;
QCoro::Task<PlaylistResult> read(QString path);
} // namespace PlaylistFile
