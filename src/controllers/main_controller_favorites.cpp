// The favourites list's row menu.
#include "main_controller.h"

#include "controllers/favorites_history.h"

// Removes by the item found in the row, not by its index; a row without an item changes nothing.
void MainController::removeFromFavoritesAt(int row)
{
    if (PlaylistItemPtr item = m_channels.at(row))
        removeFromFavorites(item);
}

void MainController::removeFromFavorites(const PlaylistItemPtr &item) { m_lists->removeFavorite(item); }
