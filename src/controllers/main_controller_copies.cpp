// Lists shown from their kept copies at once, then refreshed in the
// background; the offline mark, and the download's progress and Cancel.
#include "main_controller.h"

#include "base/debug_log.h"
#include "catalogue/playlist_loader.h"

#include <QPointer>

QCoro::Task<PlaylistResult> MainController::openList(ListOrigin origin)
{
    m_cancelled.remove(origin.key);
    // Asked first: its request goes out while the copy is read and parsed.
    QCoro::Task<ListRefresh> refresh = m_playlistLoader->refreshPlaylist(origin.url, QString(), origin.userAgent);
    m_listStatus.downloadStarted(origin.key, origin.url);
    QPointer<MainController> self(this);
    std::optional<PlaylistCopy> copy = co_await m_playlistLoader->readPlaylistCopy(origin.url);
    if (!self)
        co_return PlaylistResult();
    if (copy) {
        keepPlaylist(origin, copy->playlist);
        // Not awaited: the copy is shown now, a newer list when it comes.
        refreshCopyInBackground(origin, std::move(refresh));
        co_return std::move(copy->playlist);
    }
    ListRefresh fetched = co_await std::move(refresh);
    if (!self)
        co_return PlaylistResult();
    // The copy described was found damaged meanwhile: the 304 it earned
    // brings no list, and the copy is gone, so the second asking is plain.
    if (fetched.outcome == ListRefresh::Outcome::Current)
        fetched = co_await m_playlistLoader->refreshPlaylist(origin.url, QString(), origin.userAgent);
    if (!self)
        co_return PlaylistResult();
    m_listStatus.downloadEnded(origin.key);
    if (fetched.outcome == ListRefresh::Outcome::Replaced) {
        m_listStatus.setConfirmed(origin.key);
        keepPlaylist(origin, fetched.playlist);
        co_return std::move(fetched.playlist);
    }
    fetched.playlist.items.reset(); // a copy that did not read is no list
    co_return std::move(fetched.playlist);
}

QCoro::Task<> MainController::refreshCopyInBackground(ListOrigin origin, QCoro::Task<ListRefresh> refresh)
{
    QPointer<MainController> self(this);
    ListRefresh refreshed = co_await std::move(refresh);
    if (!self)
        co_return;
    m_listStatus.downloadEnded(origin.key);
    takeRefresh(origin, refreshed);
}

// A list shown from a copy the server could not confirm is asked for again
// whenever it is chosen (or reloaded); a cached list is otherwise not.
void MainController::retryOfflineList(const ListOrigin &origin)
{
    m_cancelled.remove(origin.key);
    QCoro::Task<ListRefresh> refresh = m_playlistLoader->refreshPlaylist(origin.url, QString(), origin.userAgent);
    m_listStatus.downloadStarted(origin.key, origin.url);
    refreshCopyInBackground(origin, std::move(refresh)); // not awaited
}

void MainController::takeRefresh(const ListOrigin &origin, ListRefresh &refresh)
{
    switch (refresh.outcome) {
    case ListRefresh::Outcome::Replaced:
        m_listStatus.setConfirmed(origin.key);
        keepPlaylist(origin, refresh.playlist);
        // Only the list shown now changes before the user's eyes; any
        // other origin's newer list waits in its cache.
        if (m_isBrowseMode && m_listStatus.shownKey() == origin.key)
            replaceShownList(origin);
        break;
    case ListRefresh::Outcome::Current: // the list shown stays, untouched
        m_listStatus.setConfirmed(origin.key);
        break;
    case ListRefresh::Outcome::Offline:
    case ListRefresh::Outcome::Failed:
        if (m_cancelled.remove(origin.key))
            break; // the user ended it: the copy stays, without a claim about the server
        DebugLog::write(logControllers(), QStringLiteral("List kept from its copy: %1").arg(refresh.playlist.error));
        m_listStatus.setOffline(origin.key, refresh.copyTime);
        break;
    }
}

// The newer list takes the place of the shown one as the user left it: the
// same group, the same search, the rows that stayed where they were.
void MainController::replaceShownList(const ListOrigin &origin)
{
    const PlaylistItems all = m_caches.value(origin.key);
    const QString query = m_searchController.text();
    if (origin.grouped) {
        m_allCategories = groupTitlesOf(all);
        if (!m_showChannels)
            setCategories(filterTitles(m_allCategories, query));
    }
    if (m_showChannels && m_groupShown) {
        PlaylistItems narrowed;
        for (const PlaylistItemPtr &item : all)
            if (item->groupTitle() == *m_groupShown)
                narrowed << item;
        m_currentChannels = narrowed;
    } else {
        m_currentChannels = all;
    }
    // While the group titles are shown the channel list holds the whole list.
    m_channels.replaceKeepingRows(m_showChannels ? filterByName(m_currentChannels, query) : m_currentChannels);
}

void MainController::cancelDownload(const QString &key, const QString &url)
{
    m_cancelled.insert(key);
    m_playlistLoader->cancel(url);
}

// A choice whose download was cancelled leaves the list shown before it.
void MainController::showAgain(const QString &key)
{
    m_listStatus.show(key);
    for (int m = 0; m < kListModes; ++m)
        if (originOf(ListMode(m)).key == key)
            setListMode(ListMode(m));
}
