/*
 * Copies libmpv's "track-list" node tree into plain MediaTrack values, and turns a chosen track
 * back into a libmpv option name and value. The strings are copied before the tree is released, so
 * the result doesn't depend on libmpv's memory. select() goes through optionName() and
 * optionValue(), so a choice is spelled the same way here as for "loadfile". A null handle gives
 * an empty list or no action.
 */
#include "media_tracks.h"

#include <mpv/client.h>

#include "player/mpv_library.h"
#include "player/mpv_node.h"

namespace {
using MpvNode::member;

QString text(const mpv_node *node)
{
    // A missing key or a value of another format reads as empty, which label() then leaves out.
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

bool flag(const mpv_node *node) { return node && node->format == MPV_FORMAT_FLAG && node->u.flag; }
} // namespace

QString MediaTrack::label() const
{
    QStringList parts;
    for (const QString &p : {language, title, codec})
        if (!p.trimmed().isEmpty())
            parts << p.trimmed();
    return parts.isEmpty() ? QStringLiteral("Track %1").arg(id) : parts.join(QStringLiteral(" · "));
}

namespace MediaTracks {

QList<MediaTrack> read(const std::shared_ptr<mpv_handle> &handle)
{
    QList<MediaTrack> tracks;
    if (!handle)
        return tracks;
    mpv_node list;
    // On failure there is no node to free, hence the direct return.
    if (mpv_get_property(handle.get(), "track-list", MPV_FORMAT_NODE, &list) < 0)
        return tracks;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node &t = list.u.list->values[i];
            const QString type = text(member(t, "type"));
            const mpv_node *id = member(t, "id");
            if (!id || id->format != MPV_FORMAT_INT64)
                continue;
            MediaTrack track;
            if (type == QLatin1String("audio"))
                track.kind = MediaTrack::Kind::Audio;
            else if (type == QLatin1String("sub"))
                track.kind = MediaTrack::Kind::Subtitle;
            else
                continue;
            track.id = id->u.int64;
            track.language = text(member(t, "lang"));
            track.title = text(member(t, "title"));
            track.codec = text(member(t, "codec"));
            track.selected = flag(member(t, "selected"));
            tracks << track;
        }
    }
    // Must follow the loop: the nodes and strings read there belong to this tree.
    mpv_free_node_contents(&list);
    return tracks;
}

const char *optionName(MediaTrack::Kind kind) { return kind == MediaTrack::Kind::Audio ? "aid" : "sid"; }

// An id of 3 gives "3"; -1 gives "no".
QString optionValue(qint64 id) { return id < 0 ? QStringLiteral("no") : QString::number(id); }

void select(const std::shared_ptr<mpv_handle> &handle, MediaTrack::Kind kind, qint64 id)
{
    if (!handle)
        return;
    const QByteArray value = optionValue(id).toUtf8();
    mpv_set_property_string(handle.get(), optionName(kind), value.constData());
}

} // namespace MediaTracks
