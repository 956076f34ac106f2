#include "guide_schedule.h"

#include <algorithm>

bool GuideSchedule::addChannels(const QList<GuideChannelRef> &refs)
{
    const QSet<QString> before = channelIds();
    // The first playlist fills one table of its size rather than rehashing a
    // dozen times; later ones mostly name the same addresses again.
    if (m_idByLink.isEmpty())
        m_idByLink.reserve(refs.size());
    for (const GuideChannelRef &r : refs)
        if (!r.link.isEmpty() && !r.channelId.isEmpty())
            m_idByLink.insert(r.link, r.channelId);
    for (const GuideChannelRef &r : refs)
        if (!r.channelId.isEmpty() && !before.contains(r.channelId))
            return true;
    return false;
}

QSet<QString> GuideSchedule::channelIds() const
{
    QSet<QString> ids;
    ids.reserve(m_idByLink.size());
    for (const QString &id : m_idByLink)
        ids.insert(id);
    return ids;
}

NowNext GuideSchedule::at(const QString &link, qint64 ms) const
{
    const auto id = m_idByLink.constFind(link);
    if (id == m_idByLink.cend())
        return {};
    const auto programmes = m_channels.constFind(*id);
    return programmes == m_channels.cend() ? NowNext{} : at(*programmes, ms);
}

NowNext GuideSchedule::at(const QList<Programme> &programmes, qint64 ms)
{
    // The first programme that has not ended; sorted, not overlapping.
    const auto it = std::upper_bound(programmes.cbegin(), programmes.cend(), ms,
                                     [](qint64 t, const Programme &p) { return t < p.stop; });
    NowNext result;
    if (it == programmes.cend())
        return result;
    if (it->start <= ms) {
        result.now = *it;
        result.changesAt = it->stop;
        if (it + 1 != programmes.cend())
            result.next = *(it + 1);
    } else {
        result.next = *it;
        result.changesAt = it->start;
    }
    return result;
}
