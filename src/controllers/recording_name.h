#pragma once
#include <QDateTime>
#include <QString>

// Where a recording goes: "<channel> <date time>.<ext>" inside the
// recordings folder. A channel's name comes from a playlist: it is made
// into a plain file name (no folder separators, no leading dots, no
// control characters or characters other systems refuse, bounded in
// length), so it never names a place outside the folder.
namespace RecordingName {
QString safeStem(const QString &channelName);
// ".ts" for MPEG-TS and HLS (libmpv's demuxer names), ".mkv" for the rest.
QString extensionFor(const QString &fileFormat);
// A path in `folder` that does not exist yet.
QString newPath(const QString &folder, const QString &channelName, const QDateTime &when, const QString &fileFormat);
} // namespace RecordingName
