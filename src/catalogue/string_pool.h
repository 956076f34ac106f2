#pragma once
#include "models/playlist_item.h"

#include <QHashFunctions>
#include <QStringView>
#include <vector>

// Hands out shared texts for the records of every playlist of a run. The
// five playlists list the same channels many times over (a channel stands
// once per group it belongs to), so one channel's name, logo and address are
// kept once for all its records, and each pair of duration and group title,
// of which there are few, once. Open addressing: parsing asks for every
// record, so a lookup must cost little more than hashing its key.
class StringPool
{
public:
    EntryTextsPtr entry(QStringView duration, QStringView groupTitle)
    {
        const size_t hash = qHashMulti(0, duration, groupTitle);
        return m_entries.find(
            hash,
            [&](const EntryTexts &e) { return QStringView(e.duration) == duration && QStringView(e.groupTitle) == groupTitle; },
            [&] { return new EntryTexts(share(duration), share(groupTitle)); });
    }

    // Looked up by the address; the same address under another name or logo
    // gets texts of its own that share only the address.
    ChannelTextsPtr channel(QStringView name, QStringView logo, QStringView link)
    {
        ChannelTextsPtr known = m_channels.find(
            qHash(link, 0), [&](const ChannelTexts &c) { return QStringView(c.link) == link; },
            [&] { return new ChannelTexts(share(name), share(logo), share(link)); });
        if (QStringView(known->name) == name && QStringView(known->logo) == logo)
            return known;
        return ChannelTextsPtr(new ChannelTexts(share(name), share(logo), known->link));
    }

private:
    static QString share(QStringView text) { return text.isEmpty() ? QString() : text.toString(); }

    template<typename T>
    class Table
    {
    public:
        template<typename Matches, typename Make>
        QExplicitlySharedDataPointer<T> find(size_t hash, Matches matches, Make make)
        {
            if ((m_count + 1) * 2 > m_slots.size())
                grow();
            const size_t mask = m_slots.size() - 1;
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot &slot = m_slots[i];
                if (!slot.value) {
                    slot.hash = hash;
                    slot.value = QExplicitlySharedDataPointer<T>(make());
                    ++m_count;
                    return slot.value;
                }
                if (slot.hash == hash && matches(*slot.value))
                    return slot.value;
            }
        }

    private:
        struct Slot
        {
            size_t hash = 0;
            QExplicitlySharedDataPointer<T> value;
        };

        void grow()
        {
            std::vector<Slot> old;
            old.swap(m_slots);
            m_slots.resize(old.empty() ? 256 : old.size() * 2);
            const size_t mask = m_slots.size() - 1;
            for (Slot &slot : old) {
                if (!slot.value)
                    continue;
                size_t i = slot.hash & mask;
                while (m_slots[i].value)
                    i = (i + 1) & mask;
                m_slots[i] = std::move(slot);
            }
        }

        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };

    Table<EntryTexts> m_entries;
    Table<ChannelTexts> m_channels;
};
