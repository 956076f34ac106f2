#pragma once
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <vector>

// Hands out shared copies of the texts the playlists repeat. The five
// playlists list the same channels many times over (a channel stands once
// per group it belongs to), so one channel's name, logo and address are
// kept once for all its records; durations and group titles, of which there
// are few, are kept once each. Open addressing: parsing asks for every
// record, so a lookup must cost little more than hashing its key.
class StringPool
{
public:
    struct ChannelTexts
    {
        QString name, logo, link;
    };

    // A short, often repeated text (a duration, a group title).
    QString intern(QStringView text) { return text.isEmpty() ? QString() : find(m_short, text, {}, {}).link; }

    // One channel's texts, looked up by its address.
    const ChannelTexts &channel(QStringView name, QStringView logo, QStringView link)
    {
        return find(m_channels, link, name, logo);
    }

private:
    struct Slot
    {
        size_t hash = 0;
        bool used = false;
        ChannelTexts texts;
    };
    struct Table
    {
        std::vector<Slot> entries;
        size_t count = 0;
    };

    static QString share(QStringView text) { return text.isEmpty() ? QString() : text.toString(); }

    const ChannelTexts &find(Table &table, QStringView key, QStringView name, QStringView logo)
    {
        if ((table.count + 1) * 2 > table.entries.size())
            grow(table);
        const size_t hash = qHash(key, 0);
        const size_t mask = table.entries.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = table.entries[i];
            if (!slot.used) {
                slot.used = true;
                slot.hash = hash;
                slot.texts = {share(name), share(logo), share(key)};
                ++table.count;
                return slot.texts;
            }
            if (slot.hash == hash && QStringView(slot.texts.link) == key) {
                // The same address under another name or logo is another record's texts.
                if (QStringView(slot.texts.name) == name && QStringView(slot.texts.logo) == logo)
                    return slot.texts;
                m_spare = {share(name), share(logo), slot.texts.link};
                return m_spare;
            }
        }
    }

    static void grow(Table &table)
    {
        std::vector<Slot> old;
        old.swap(table.entries);
        table.entries.resize(old.empty() ? 1024 : old.size() * 2);
        const size_t mask = table.entries.size() - 1;
        for (Slot &slot : old) {
            if (!slot.used)
                continue;
            size_t i = slot.hash & mask;
            while (table.entries[i].used)
                i = (i + 1) & mask;
            table.entries[i] = std::move(slot);
        }
    }

    Table m_short;
    Table m_channels;
    ChannelTexts m_spare;
};
