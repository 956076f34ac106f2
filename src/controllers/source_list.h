#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PreferenceStore;

// A list source of the user's own, beside the collection's five playlists:
// an M3U playlist by address, an M3U file on this machine, or a provider
// account. Its stored form holds no password: an account's is kept in the
// secret store under passwordKey().
struct PlaylistSource
{
    enum class Kind { Address, File, Account };
    QString id; // letters, digits, '-': an account's links name it (XtreamAddress::isAccountId)
    Kind kind = Kind::Address;
    QString name;      // what the mode menu shows
    QString location;  // the playlist's address, the file's absolute path, or the account's server
    QString user;      // an account's user name
    QString userAgent; // sent with every request of this source (playlist, guide, streams); empty: the usual

    // Under which key the main controller keeps this source's list.
    QString originKey() const { return QStringLiteral("source:") + id; }
    QString passwordKey() const { return QStringLiteral("account/") + id; }

    // One compact JSON object; nothing when the text is no source of a known kind.
    QString toJsonText() const;
    static std::optional<PlaylistSource> fromJsonText(const QString &text);
    static QString newId();
    bool operator==(const PlaylistSource &) const = default;
};

// The user's sources in the order added, stored under the preference key
// "sources" as a list of JSON texts, written after every change. A stored
// text that is no readable source is kept aside and written back unchanged,
// as the favourites do.
class SourceList
{
public:
    static QString storeKey() { return QStringLiteral("sources"); }

    void load(PreferenceStore *store);
    const QList<PlaylistSource> &sources() const { return m_sources; }
    const PlaylistSource *find(const QString &id) const;
    // The source of this kind at this address, path or server (and user).
    const PlaylistSource *findSame(const PlaylistSource &like) const;

    void add(const PlaylistSource &source);
    // Replaces the source with the same id; false when there is none.
    bool replace(const PlaylistSource &source);
    bool remove(const QString &id);

private:
    void save();

    PreferenceStore *m_store = nullptr;
    QList<PlaylistSource> m_sources;
    QStringList m_keptAside;
};
