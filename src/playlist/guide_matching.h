#pragma once
#include "models/playlist_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Which channel of the programme guides a list entry is. Playlists name
// the guide's channel (tvg-id) often but not always, and guides and lists
// spell a channel's name their own way ("BBC One HD", "bbc one", "BBC
// One (720p)"), so an entry is looked up in this order:
//   1. the user's own choice for the entry's address;
//   2. its tvg-id: as written, then in any case, then without the "@feed"
//      some lists add ("BBCOne.uk@SD" finds "BBCOne.uk");
//   3. its display name, normalised (normalisedName);
//   4. its tvg-name, normalised.
// The first guide channel added under an id or a name keeps it.

// A guide's <channel>: its id and display names.
struct GuideChannelNames
{
    QString id;
    QStringList names;
};

// A list entry as matching sees it.
struct GuideEntryKey
{
    QString link;            // the user's choices are kept by it
    QString tvgId;           // may be empty
    QString tvgName;         // may be empty
    QString name;            // the entry's display name
    qint16 shiftMinutes = 0; // tvg-shift (GuideRefsParse::shiftMinutes)
};

struct GuideMatch
{
    enum class Via : quint8 { None, UserChoice, Id, IdAnyCase, IdWithoutFeed, Name, TvgName };
    QString channelId; // empty: no guide channel
    // To be added to the guide's times for this entry (tvg-shift): a
    // programme the guide lists at 20:00 airs at 20:00 + shift on it.
    qint64 shiftMs = 0;
    Via via = Via::None;
    bool found() const { return !channelId.isEmpty(); }
};

struct GuideRefs;

// The keys of a playlist's records, from what the playlist said beside them
// (guide_refs.h): one per record, in order.
QList<GuideEntryKey> guideEntryKeys(const PlaylistItems &items, const GuideRefs &refs);

// The user's choices: an entry's address to the guide channel id chosen for
// it. A choice wins even when no guide loaded lists that channel (yet).
using GuideChoices = QHash<QString, QString>;

// An index over the channels of one or more guides, built once, asked once
// per entry; each question costs a few hash lookups and at most two
// normalisations.
class GuideMatcher
{
public:
    GuideMatcher() = default;
    explicit GuideMatcher(const QList<GuideChannelNames> &channels);

    // Channels of earlier guides take precedence: add them first.
    void add(const GuideChannelNames &channel);
    qsizetype size() const { return m_channels; }

    GuideMatch match(const GuideEntryKey &entry, const GuideChoices &choices = {}) const;

    // The form names are compared in: compatibility decomposition, case
    // folded, accents dropped, leading country marks ("UK:", "|US|") and
    // trailing quality marks ("HD", "FHD", "UHD", "4K", "SD", "HEVC",
    // "1080p", "(720p)") and notes in square brackets ("[Not 24/7]") left
    // out, and only letters, digits, '+' and '&' kept ("BBC One HD" and
    // "bbc-one" are "bbcone"; "ITV +1" stays apart from "ITV1").
    static QString normalisedName(QStringView name);

private:
    static QString idWithoutFeed(QStringView id);

    QHash<QString, QString> m_byId, m_byIdAnyCase, m_byIdWithoutFeed, m_byName;
    qsizetype m_channels = 0;
};
