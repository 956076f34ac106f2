#pragma once
#include "models/playlist_item.h"

#include <QObject>

class PreferenceStore;

// The user's favourite channels and the last channels played, with their
// rules and their stored form. The main controller shows them, the playback
// controller changes them; both hold this one object and follow its signals.
//
// Favourites: in the order added, one record per address. History: newest
// first, one record per address, at most kHistoryLength. Each is stored under
// its key as a list of JSON texts, written after every change and read once
// at start. Saves reach the store in call order.
//
// A stored text that is no readable record is kept aside, never dropped:
// every save writes it back unchanged after the readable records, so a record
// a later version can read (or a person can mend) survives this one. Kept
// texts count toward no rule: the history's limit is on readable records.
// A stored value that is not a list of texts at all is an empty list for the
// run; the store copies the file aside before it replaces that value.
class FavoritesHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHistoryLength = 10;

    explicit FavoritesHistory(QObject *parent = nullptr) : QObject(parent) {}

    // The store the lists are read from and written to (open before loading).
    void setStore(PreferenceStore *store) { m_store = store; }
    void loadFavorites();
    void loadHistory();
    void saveFavorites();
    void saveHistory();

    const PlaylistItems &favorites() const { return m_favorites; }
    const PlaylistItems &history() const { return m_history; }
    // The stored texts that were no readable record, written back at each save.
    const QStringList &favoritesKeptAside() const { return m_favoritesKeptAside; }
    const QStringList &historyKeptAside() const { return m_historyKeptAside; }
    bool isFavorite(const QString &link) const;

    // The favourite button: removes every favourite with the item's address,
    // or appends the item when there is none. Saves; answers whether the
    // address is a favourite now.
    bool toggleFavorite(const PlaylistItemPtr &item);
    // Removes the very record (its first occurrence) and saves.
    void removeFavorite(const PlaylistItemPtr &item);
    // A channel was started: it goes to the front of the history, once, and
    // the history keeps its newest kHistoryLength. Saves.
    void recordPlayed(const PlaylistItemPtr &item);
    // Replace a list without saving (tests set up the lists this way).
    void setFavorites(PlaylistItems items);
    void setHistory(PlaylistItems items);

signals:
    // The favourites changed otherwise than by removeFavorite: a list that
    // shows them takes them again.
    void favoritesChanged();
    // This record left the favourites (removeFavorite).
    void favoriteRemoved(const PlaylistItemPtr &item);
    void historyChanged();

private:
    StoredRecords readStoredList(const QString &key) const;
    void storeList(const QString &key, const PlaylistItems &items, const QStringList &keptAside);

    PreferenceStore *m_store = nullptr;
    PlaylistItems m_favorites;
    QStringList m_favoritesKeptAside;
    PlaylistItems m_history;
    QStringList m_historyKeptAside;
};
