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
// at start; a stored list that cannot be read is empty for the run and stays
// stored as it was until the next save. Saves reach the store in call order.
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
    PlaylistItems readStoredList(const QString &key) const;
    void storeList(const QString &key, const PlaylistItems &items);

    PreferenceStore *m_store = nullptr;
    PlaylistItems m_favorites;
    PlaylistItems m_history;
};
