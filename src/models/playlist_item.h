#pragma once
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

class PlaylistItem;
// Records are shared by reference between lists and never copied; two
// records are the same channel only if they are the same object.
using PlaylistItemPtr = QExplicitlySharedDataPointer<PlaylistItem>;
// A list of records: a playlist, the favourites, the history.
using PlaylistItems = QList<PlaylistItemPtr>;

// A channel's name, logo and address. The playlists list the same channel
// once per group it belongs to, so its records can share one of these.
struct ChannelTexts : QSharedData
{
    ChannelTexts(QString n, QString l, QString k) : name(std::move(n)), logo(std::move(l)), link(std::move(k)) {}
    const QString name, logo, link;
};
using ChannelTextsPtr = QExplicitlySharedDataPointer<ChannelTexts>;

// An entry's duration and group title: a few hundred pairs stand for a
// hundred thousand entries.
struct EntryTexts : QSharedData
{
    EntryTexts(QString d, QString g) : duration(std::move(d)), groupTitle(std::move(g)) {}
    const QString duration, groupTitle;
};
using EntryTextsPtr = QExplicitlySharedDataPointer<EntryTexts>;

// One channel record. It holds two references to texts that may be shared
// with other records, which keeps a loaded playlist small: the record itself
// is a reference count and two pointers.
class PlaylistItem : public QSharedData
{
public:
    PlaylistItem(EntryTextsPtr entry, ChannelTextsPtr channel)
        : m_entry(std::move(entry)),
          m_channel(std::move(channel))
    {}
    PlaylistItem(const PlaylistItem &) = delete;
    PlaylistItem &operator=(const PlaylistItem &) = delete;

    const QString &duration() const { return m_entry->duration; }
    const QString &name() const { return m_channel->name; }
    const QString &logo() const { return m_channel->logo; }
    const QString &groupTitle() const { return m_entry->groupTitle; }
    const QString &link() const { return m_channel->link; }

    nlohmann::ordered_json toJson() const;
    // Compact JSON text, the stored form of favourites and history.
    QString toJsonText() const;

    // Throws nlohmann::json::type_error when a member is missing or not a string.
    static PlaylistItemPtr fromJson(const nlohmann::json &object);
    // Parses the text first; throws on anything that is not a readable record.
    static PlaylistItemPtr fromJsonText(const QString &text);

private:
    const EntryTextsPtr m_entry;
    const ChannelTextsPtr m_channel;
};

// A record with texts of its own.
PlaylistItemPtr makePlaylistItem(QString duration, QString name, QString logo, QString groupTitle, QString link);

// A stored list of record texts, read one by one: the records that read, in
// their order, and the texts that do not, unchanged and in their order.
struct StoredRecords
{
    PlaylistItems items;
    QStringList unreadable;
};
StoredRecords readStoredRecords(const QStringList &texts);
