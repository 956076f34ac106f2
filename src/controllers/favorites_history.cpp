/*
 * Reads the two lists from the preference store, applies their rules in memory and writes a whole
 * list back after each user change. Loading separates readable records from other texts and saving
 * joins them again, so a list must be loaded before its first save, or the stored content is lost.
 * User changes are saved first and announced afterwards.
 */
#include "favorites_history.h"

#include "base/debug_log.h"
#include "platform/preference_store.h"

#include <algorithm>

static const QString &favoritesKey()
{
    static const QString key = QStringLiteral("favorites");
    return key;
}

static const QString &historyKey()
{
    static const QString key = QStringLiteral("history");
    return key;
}

StoredRecords FavoritesHistory::readStoredList(const QString &key) const
{
    // A missing store and an unsuitable value both end as no list; only the second is logged.
    const std::optional<QStringList> texts = m_store ? m_store->stringList(key) : std::nullopt;
    if (!texts) {
        if (m_store)
            DebugLog::write(logControllers(), QStringLiteral("Stored %1: not a list of texts; read as empty").arg(key));
        return {};
    }
    StoredRecords stored = readStoredRecords(*texts);
    if (!stored.unreadable.isEmpty())
        DebugLog::write(logControllers(),
                        QStringLiteral("Stored %1: %2 of %3 texts are no readable record; kept aside and saved "
                                       "back unchanged")
                            .arg(key)
                            .arg(stored.unreadable.size())
                            .arg(texts->size()));
    return stored;
}

void FavoritesHistory::storeList(const QString &key, const PlaylistItems &items, const QStringList &keptAside)
{
    if (!m_store)
        return;
    QStringList texts;
    texts.reserve(items.size() + keptAside.size());
    for (const PlaylistItemPtr &item : items)
        texts << item->toJsonText();
    // The unreadable texts move behind the records but keep their own order: A, X, B with X
    // unreadable is saved as A, B, X.
    texts << keptAside;
    m_store->setStringList(key, texts);
}

void FavoritesHistory::loadFavorites()
{
    StoredRecords stored = readStoredList(favoritesKey());
    m_favorites = std::move(stored.items);
    m_favoritesKeptAside = std::move(stored.unreadable);
    emit favoritesChanged();
}

void FavoritesHistory::loadHistory()
{
    StoredRecords stored = readStoredList(historyKey());
    m_history = std::move(stored.items);
    m_historyKeptAside = std::move(stored.unreadable);
    emit historyChanged();
}

void FavoritesHistory::saveFavorites() { storeList(favoritesKey(), m_favorites, m_favoritesKeptAside); }
void FavoritesHistory::saveHistory() { storeList(historyKey(), m_history, m_historyKeptAside); }

bool FavoritesHistory::isFavorite(const QString &link) const
{
    return std::any_of(m_favorites.begin(), m_favorites.end(),
                       [&](const PlaylistItemPtr &f) { return f->link() == link; });
}

bool FavoritesHistory::toggleFavorite(const PlaylistItemPtr &item)
{
    const QString link = item->link();
    // Asked before the list changes, because both the branch and the answer depend on it.
    const bool known = isFavorite(link);
    if (known)
        m_favorites.removeIf([&](const PlaylistItemPtr &f) { return f->link() == link; });
    else
        m_favorites.append(item);
    saveFavorites();
    emit favoritesChanged();
    return !known;
}

void FavoritesHistory::removeFavorite(const PlaylistItemPtr &item)
{
    // Other records with the same address stay, unlike in toggleFavorite().
    m_favorites.removeOne(item); // the very record, its first occurrence
    saveFavorites();
    emit favoriteRemoved(item);
}

void FavoritesHistory::recordPlayed(const PlaylistItemPtr &item)
{
    const QString link = item->link();
    // Removing before prepending moves a known channel up instead of listing it twice: A, B, C
    // with B played becomes B, A, C.
    m_history.removeIf([&](const PlaylistItemPtr &e) { return e->link() == link; });
    m_history.prepend(item);
    // With 10 entries a new address makes 11, and the last one, the oldest, is cut.
    if (m_history.size() > kHistoryLength)
        m_history.resize(kHistoryLength);
    saveHistory();
    emit historyChanged();
}

void FavoritesHistory::setFavorites(PlaylistItems items)
{
    // The texts kept aside are untouched, so a later save still writes them.
    m_favorites = std::move(items);
    emit favoritesChanged();
}

void FavoritesHistory::setHistory(PlaylistItems items)
{
    m_history = std::move(items);
    emit historyChanged();
}
