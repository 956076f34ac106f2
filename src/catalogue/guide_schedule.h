#pragma once
#include "playlist/guide_refs.h"
#include "catalogue/xmltv_reader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// The programmes on now and next on one channel at a given time.
struct NowNext
{
    std::optional<Programme> now;  // the one running
    std::optional<Programme> next; // the first one starting later
    // When the answer changes next: the end of `now`, else the start of `next`; 0 never.
    qint64 changesAt = 0;
};

// The kept programmes and which channel each stream address shows.
class GuideSchedule
{
public:
    // Adds a playlist's guide channel ids; true when an id is new (the guide
    // then has programmes to read that were skipped before).
    bool addChannels(const QList<GuideChannelRef> &refs);
    QSet<QString> channelIds() const;
    // The guide channel a stream address shows; "" when none.
    QString channelIdOf(const QString &link) const { return m_idByLink.value(link); }
    void setProgrammes(GuideChannels channels) { m_channels = std::move(channels); }
    bool isEmpty() const { return m_channels.isEmpty(); }

    NowNext at(const QString &link, qint64 ms) const;
    static NowNext at(const QList<Programme> &programmes, qint64 ms);

private:
    QHash<QString, QString> m_idByLink;
    GuideChannels m_channels;
};
