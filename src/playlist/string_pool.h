#pragma once
#include "playlist/utf8_text.h"
#include "models/playlist_item.h"

#include <QRandomGenerator>
#include <QByteArrayView>
#include <cstdint>
#include <cstring>
#include <vector>

// Hands out shared texts for the records of every playlist of a run. The
// five playlists list the same channels many times over (a channel stands
// once per group it belongs to), so one channel's name, logo and address are
// kept once for all its records, and each pair of duration and group title,
// of which there are few, once. Open addressing: parsing asks for every
// record, so a lookup must cost little more than hashing its key. Texts are
// asked for by their UTF-8 bytes in the playlist, which are decoded only
// when a text is new.
class StringPool
{
public:
    EntryTextsPtr entry(QByteArrayView duration, QByteArrayView groupTitle)
    {
        // Playlists are sorted by group: most entries have the pair of the one before.
        if (m_lastEntry && same(m_lastEntry->duration, duration) && same(m_lastEntry->groupTitle, groupTitle))
            return m_lastEntry;
        const size_t hash = hashText(groupTitle, hashText(duration, m_seed));
        m_lastEntry = m_entries.find(
            hash, [&](const EntryTexts &e) { return same(e.duration, duration) && same(e.groupTitle, groupTitle); },
            [&] { return new EntryTexts(share(duration), share(groupTitle)); });
        return m_lastEntry;
    }

    // Looked up by the address; the same address under another name or logo
    // gets texts of its own that share only the address.
    ChannelTextsPtr channel(QByteArrayView name, QByteArrayView logo, QByteArrayView link)
    {
        bool made = false;
        ChannelTextsPtr known = m_channels.find(
            hashText(link, m_seed), [&](const ChannelTexts &c) { return same(c.link, link); },
            [&] {
                made = true;
                return new ChannelTexts(share(name), share(logo), share(link));
            });
        if (made || (same(known->name, name) && same(known->logo, logo)))
            return known;
        return ChannelTextsPtr(new ChannelTexts(share(name), share(logo), known->link));
    }

private:
    static QString share(QByteArrayView text) { return text.isEmpty() ? QString() : Utf8Text::toString(text); }

    static bool same(const QString &a, QByteArrayView b) { return Utf8Text::equals(a, b); }

    // Eight bytes a step, in two independent lanes; inlined, it costs a
    // fraction of a general-purpose string hash called once per record. The
    // seed is drawn per pool, so a playlist cannot be made to collide.
    static size_t hashText(QByteArrayView text, uint64_t seed)
    {
        constexpr uint64_t k1 = 0x9e3779b97f4a7c15ull, k2 = 0xbf58476d1ce4e5b9ull;
        const char *p = text.data();
        size_t n = size_t(text.size());
        uint64_t a = seed ^ (n * k1), b = seed + k2;
        auto mix = [](uint64_t h, uint64_t w) {
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            return h ^ (h >> 32);
        };
        for (; n >= 16; n -= 16, p += 16) {
            uint64_t w1, w2;
            std::memcpy(&w1, p, 8);
            std::memcpy(&w2, p + 8, 8);
            a = mix(a, w1);
            b = mix(b, w2);
        }
        uint64_t tail[2] = {0, 0};
        if (n) // an empty view may have no data at all, which memcpy must not see
            std::memcpy(tail, p, n);
        a = mix(a, tail[0]);
        b = mix(b, tail[1]);
        uint64_t h = (a ^ (b * k1)) * k2;
        return size_t(h ^ (h >> 29));
    }

    template<typename T> class Table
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

    const uint64_t m_seed = QRandomGenerator::global()->generate64();
    Table<EntryTexts> m_entries;
    Table<ChannelTexts> m_channels;
    EntryTextsPtr m_lastEntry;
};
