// List modes, their caches, the group filter and the search.
#include "main_controller.h"

#include "controllers/favorites_history.h"

#include <algorithm>

PlaylistItems &MainController::cacheRef(const QString &mode)
{
    if (mode == QLatin1String("Categories"))
        return m_categoryChannelsCache;
    if (mode == QLatin1String("Languages"))
        return m_languageChannelsCache;
    if (mode == QLatin1String("Countries"))
        return m_countryChannelsCache;
    if (mode == QLatin1String("Regions"))
        return m_regionChannelsCache;
    return m_allChannelsCache;
}

const PlaylistItems &MainController::cacheFor(const QString &mode) const
{
    return const_cast<MainController *>(this)->cacheRef(mode);
}

void MainController::pulse()
{
    setIsListLoading(true);
    setIsListLoading(false);
}

void MainController::getList() { getListAsync(); }

QCoro::Task<> MainController::getListAsync()
{
    const QString mode = m_selectedMode;
    m_searchController.clear();
    setIsListLoading(true);
    co_await channelsUpdate(playlistUrl(mode));
    setShowChannels(mode == QLatin1String("All Channels"));
    setIsListLoading(false);
}

QCoro::Task<> MainController::channelsUpdate(QString url)
{
    const QString mode = m_selectedMode;
    if (!cacheRef(mode).isEmpty()) {
        m_channels.setItems(cacheRef(mode));
    } else {
        co_await fetchPlaylist(url);
        cacheRef(mode) = channels(); // stays empty after a failed or empty download
    }
    if (mode != QLatin1String("All Channels"))
        getCategories();
    m_currentChannels = channels();
}

void MainController::getCategories()
{
    QSet<QString> seen;
    QStringList titles;
    for (const PlaylistItemPtr &item : channels()) {
        if (!seen.contains(item->groupTitle())) {
            seen.insert(item->groupTitle());
            titles << item->groupTitle();
        }
    }
    // QString's operator< compares UTF-16 code units: "News" < "music", "" first.
    std::sort(titles.begin(), titles.end());
    m_categories = titles;
    m_allCategories = titles;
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

static PlaylistItems filterByName(const PlaylistItems &items, const QString &query)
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

void MainController::search(const QString &query)
{
    if (!m_isBrowseMode) {
        m_channels.setItems(filterByName(m_lists->favorites(), query));
    } else if (m_showChannels) {
        m_channels.setItems(filterByName(m_currentChannels, query));
    } else if (query.isEmpty()) {
        m_categories = m_allCategories;
    } else {
        const QString q = query.toLower();
        const bool ascii = isAscii(q);
        QStringList out;
        for (const QString &title : m_allCategories)
            if (matches(title, q, ascii))
                out << title;
        m_categories = out;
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
        m_categories = m_allCategories;
    pulse();
}

void MainController::toggleSearchMode(bool browse)
{
    setIsBrowseMode(browse);
    m_searchController.clear();
    m_channels.clear();
    if (browse) {
        setSelectedMode(QString::fromUtf8("All Channels"));
        m_channels.setItems(m_allChannelsCache);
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
    if (!m_isVersionValid)
        return;
    emit channelChosen(item);
}
