// Favourites and history in the preference store.
#include "main_controller.h"

#include "platform/preference_store.h"

PlaylistItems MainController::readStoredList(const QString &key)
{
    const std::optional<QStringList> texts = m_prefs->stringList(key);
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

void MainController::storeList(const QString &key, const PlaylistItems &items)
{
    QStringList texts;
    texts.reserve(items.size());
    for (const PlaylistItemPtr &item : items)
        texts << item->toJsonText();
    m_prefs->setStringList(key, texts);
}

void MainController::loadFavorites() { m_favorites = readStoredList(QStringLiteral("favorites")); }
void MainController::loadHistory() { m_history = readStoredList(QStringLiteral("history")); }
void MainController::saveFavorites() { storeList(QStringLiteral("favorites"), m_favorites); }
void MainController::saveHistory() { storeList(QStringLiteral("history"), m_history); }

void MainController::removeFromFavoritesAt(int row)
{
    if (PlaylistItemPtr item = m_channels.at(row))
        removeFromFavorites(item);
}

void MainController::removeFromFavorites(const PlaylistItemPtr &item)
{
    m_favorites.removeOne(item); // the very record, its first occurrence
    saveFavorites();
    if (!m_isBrowseMode)
        m_channels.removeItem(item.data());
    emit favoriteRemoved(item);
}
