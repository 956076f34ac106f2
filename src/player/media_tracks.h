#pragma once
#include <QList>
#include <QString>
#include <memory>

struct mpv_handle;

// One audio or subtitle track of the file playing, from libmpv's track list.
struct MediaTrack
{
    enum class Kind { Audio, Subtitle };
    Kind kind = Kind::Audio;
    qint64 id = 0; // libmpv's track id ("aid" / "sid")
    QString language, title, codec;
    bool selected = false;

    // What a menu shows: language, title and codec, those that are known
    // ("eng · Commentary · aac"), or "Track 2" when none is.
    QString label() const;
    bool operator==(const MediaTrack &) const = default;
};

namespace MediaTracks {
// The audio and subtitle tracks of the file playing, in libmpv's order;
// empty when nothing plays. Reads libmpv's "track-list" property.
QList<MediaTrack> read(const std::shared_ptr<mpv_handle> &handle);
// Selects a track for the file playing (libmpv's "aid" or "sid"); id < 0
// turns the kind off.
void select(const std::shared_ptr<mpv_handle> &handle, MediaTrack::Kind kind, qint64 id);
// The libmpv option name and value that choose a track, for "loadfile".
const char *optionName(MediaTrack::Kind kind);
QString optionValue(qint64 id);
} // namespace MediaTracks
