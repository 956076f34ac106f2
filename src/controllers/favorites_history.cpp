#include "favorites_history.h"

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

PlaylistItems FavoritesHistory::readStoredList(const QString &key) const
{
    const std::optional<QStringList> texts = m_store ? m_store->stringList(key) : std::nullopt;
    if (!texts)
        return {};
    PlaylistItems items;
    try {
        for (const QString &text : *texts)
            items << PlaylistItem::fromJsonText(text);
    } catch (const std::exception &) {
        return {}; // one unreadable text empties the list for the run
    }
    return items;
}

void FavoritesHistory::storeList(const QString &key, const PlaylistItems &items)
{
    if (!m_store)
        return;
    QStringList texts;
    texts.reserve(items.size());
    for (const PlaylistItemPtr &item : items)
        texts << item->toJsonText();
    m_store->setStringList(key, texts);
}

void FavoritesHistory::loadFavorites()
{
    m_favorites = readStoredList(favoritesKey());
    emit favoritesChanged();
}

void FavoritesHistory::loadHistory()
{
    m_history = readStoredList(historyKey());
    emit historyChanged();
}

void FavoritesHistory::saveFavorites() { storeList(favoritesKey(), m_favorites); }
void FavoritesHistory::saveHistory() { storeList(historyKey(), m_history); }

bool FavoritesHistory::isFavorite(const QString &link) const
{
    return std::any_of(m_favorites.begin(), m_favorites.end(),
                       [&](const PlaylistItemPtr &f) { return f->link() == link; });
}

bool FavoritesHistory::toggleFavorite(const PlaylistItemPtr &item)
{
    const QString link = item->link();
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
    m_favorites.removeOne(item); // the very record, its first occurrence
    saveFavorites();
    emit favoriteRemoved(item);
}

void FavoritesHistory::recordPlayed(const PlaylistItemPtr &item)
{
    const QString link = item->link();
    m_history.removeIf([&](const PlaylistItemPtr &e) { return e->link() == link; });
    m_history.prepend(item);
    if (m_history.size() > kHistoryLength)
        m_history.resize(kHistoryLength);
    saveHistory();
    emit historyChanged();
}

void FavoritesHistory::setFavorites(PlaylistItems items)
{
    m_favorites = std::move(items);
    emit favoritesChanged();
}

void FavoritesHistory::setHistory(PlaylistItems items)
{
    m_history = std::move(items);
    emit historyChanged();
}
