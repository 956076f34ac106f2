// List modes, their caches, the group filter and the search.
#include "main_controller.h"

#include "base/debug_log.h"
#include "catalogue/playlist_loader.h"
#include "playlist/region_fallback.h"
#include "controllers/favorites_history.h"

#include <algorithm>

void MainController::pulse()
{
    setIsListLoading(true);
    setIsListLoading(false);
}

void MainController::loadList() { loadListAsync(); }

QCoro::Task<> MainController::loadListAsync()
{
    // Named first: g++ 12 mishandles co_await on a conditional expression's temporaries.
    ListOrigin origin = m_shownSource ? *m_shownSource : originOf(m_selectedMode);
    co_await chooseList(std::move(origin));
}

QCoro::Task<> MainController::chooseList(ListOrigin origin)
{
    const quint64 choice = ++m_listChoice;
    const QString shownBefore = m_listStatus.shownKey();
    m_listStatus.show(origin.key);
    m_searchController.clear();
    setIsListLoading(true);
    const bool shown = co_await downloadChannels(origin);
    // A later choice owns what is shown: this one only filled its cache.
    if (choice != m_listChoice)
        co_return;
    if (shown)
        setShowChannels(!origin.grouped);
    else
        showAgain(shownBefore);
    setIsListLoading(false);
}

QCoro::Task<bool> MainController::downloadChannels(ListOrigin origin)
{
    const quint64 choice = m_listChoice;
    if (m_caches.value(origin.key).isEmpty()) {
        PlaylistResult result;
        if (origin.fetch) {
            // Named first: g++ 12 mishandles co_await on a temporary made in the expression.
            QCoro::Task<PlaylistResult> fetching = origin.fetch();
            result = co_await std::move(fetching);
            if (result.ok())
                keepPlaylist(origin.key, result);
        } else {
            result = co_await openList(origin);
        }
        if (origin.key == originOf(ListMode::Regions).key && result.httpStatus == 404) {
            result = co_await regionsFromCountries();
            if (result.ok())
                keepPlaylist(origin.key, result);
        }
        if (choice != m_listChoice)
            co_return true; // the user has chosen something else meanwhile
        if (!result.ok() && m_cancelled.remove(origin.key))
            co_return false;
        if (!result.ok())
            openDialog(errorDialog(result.userMessage.isEmpty() ? tr("An error occurred while loading the playlist.")
                                                                : result.userMessage));
    } else if (m_listStatus.isOffline(origin.key) && !m_listStatus.isDownloading(origin.key)) {
        retryOfflineList(origin); // its copy stays shown meanwhile
    }
    m_channels.setItems(m_caches.value(origin.key)); // empty after a failed or empty download
    m_groupShown.reset();
    if (origin.grouped || origin.isSource())
        collectGroupTitles();
    m_currentChannels = channels();
    co_return true;
}

// The collection has stopped publishing its region playlist: the regions are
// then made of the country playlist's channels (which also fills that mode's
// cache) and the shipped table of each region's countries.
QCoro::Task<PlaylistResult> MainController::regionsFromCountries()
{
    DebugLog::write(logControllers(), QString::fromUtf8("No region playlist: regions built from the country playlist"));
    PlaylistResult result;
    const ListOrigin countryList = originOf(ListMode::Countries);
    if (m_caches.value(countryList.key).isEmpty()) {
        PlaylistResult countries = co_await m_playlistLoader->fetchPlaylist(countryList.url);
        if (!countries.ok()) {
            result.error = countries.error;
            co_return result;
        }
        keepPlaylist(countryList.key, countries);
    }
    result.items =
        RegionFallback::regionsFromCountries(m_caches.value(countryList.key), RegionFallback::shippedTable());
    co_return result;
}

QStringList MainController::groupTitlesOf(const PlaylistItems &items)
{
    QSet<QString> seen;
    QStringList titles;
    for (const PlaylistItemPtr &item : items) {
        if (!seen.contains(item->groupTitle())) {
            seen.insert(item->groupTitle());
            titles << item->groupTitle();
        }
    }
    // QString's operator< compares UTF-16 code units: "News" < "music", "" first.
    std::sort(titles.begin(), titles.end());
    return titles;
}

void MainController::collectGroupTitles()
{
    m_allCategories = groupTitlesOf(channels());
    setCategories(m_allCategories);
}

void MainController::filterChannelsByGroupTitle(const QString &title)
{
    m_searchController.clear();
    PlaylistItems narrowed;
    for (const PlaylistItemPtr &item : channels())
        if (item->groupTitle() == title)
            narrowed << item;
    m_channels.setItems(narrowed);
    m_currentChannels = channels();
    m_groupShown = title;
    setShowChannels(true);
}

static bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// text lower-cased contains the lower-cased query. For ASCII text and query,
// a case-insensitive search gives the same answer without a lower-cased copy.
static bool matches(const QString &text, const QString &loweredQuery, bool queryIsAscii)
{
    if (queryIsAscii && isAscii(text))
        return QStringView(text).contains(QStringView(loweredQuery), Qt::CaseInsensitive);
    return text.toLower().contains(loweredQuery);
}

PlaylistItems MainController::filterByName(const PlaylistItems &items, const QString &query)
{
    if (query.isEmpty())
        return items;
    const QString q = query.toLower();
    const bool ascii = isAscii(q);
    PlaylistItems out;
    for (const PlaylistItemPtr &item : items)
        if (matches(item->name(), q, ascii))
            out << item;
    return out;
}

QStringList MainController::filterTitles(const QStringList &titles, const QString &query)
{
    if (query.isEmpty())
        return titles;
    const QString q = query.toLower();
    const bool ascii = isAscii(q);
    QStringList out;
    for (const QString &title : titles)
        if (matches(title, q, ascii))
            out << title;
    return out;
}

void MainController::search(const QString &query)
{
    if (!m_isBrowseMode) {
        m_channels.setItems(filterByName(m_lists->favorites(), query));
    } else if (m_showChannels) {
        m_channels.setItems(filterByName(m_currentChannels, query));
    } else {
        setCategories(filterTitles(m_allCategories, query));
    }
    pulse();
}

void MainController::onSearchFieldChanged()
{
    if (!m_searchController.text().isEmpty())
        return;
    if (m_showChannels)
        m_channels.setItems(m_currentChannels);
    else
        setCategories(m_allCategories);
    pulse();
}

void MainController::toggleSearchMode(bool browse)
{
    ++m_listChoice; // a download still running no longer decides the list
    setShownSource(std::nullopt);
    m_listStatus.show(browse ? originOf(ListMode::AllChannels).key : QString());
    m_groupShown.reset();
    setIsBrowseMode(browse);
    m_searchController.clear();
    m_channels.clear();
    if (browse) {
        setListMode(ListMode::AllChannels);
        m_channels.setItems(cacheFor(ListMode::AllChannels));
    } else {
        m_channels.setItems(m_lists->favorites());
        setShowChannels(true);
    }
    m_currentChannels = channels();
    pulse();
}

void MainController::onChannelTapAt(int row)
{
    if (PlaylistItemPtr item = m_channels.at(row))
        onChannelTap(item);
}

void MainController::onChannelTap(const PlaylistItemPtr &item)
{
    if (!isVersionValid())
        return;
    emit channelChosen(item);
}
