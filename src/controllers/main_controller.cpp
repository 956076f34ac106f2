#include "main_controller.h"

#include "base/assign_if_changed.h"
#include "base/settings.h"
#include "catalogue/playlist_loader.h"
#include "controllers/controller_registry.h"
#include "controllers/dialog_request.h"
#include "controllers/favorites_history.h"
#include "controllers/remote_controller.h"
#include "platform/preference_store.h"

#include <QJSEngine>
#include <QQmlEngine>

MainController::MainController(RemoteController *remote, QObject *parent)
    : Controller(parent),
      m_remote(remote),
      m_playlistLoader(new PlaylistLoader(this)),
      m_lists(new FavoritesHistory(this))
{
    // While the favourites list is shown, it follows the favourites.
    connect(m_lists, &FavoritesHistory::favoritesChanged, this, [this] {
        if (!m_isBrowseMode)
            m_channels.setItems(m_lists->favorites());
    });
    connect(m_lists, &FavoritesHistory::favoriteRemoved, this, [this](const PlaylistItemPtr &item) {
        if (!m_isBrowseMode)
            m_channels.removeItem(item.data()); // its row only: a search in the list stays
    });
    connect(m_playlistLoader, &PlaylistLoader::progress, &m_listStatus, &ListStatus::onProgress);
    connect(&m_listStatus, &ListStatus::cancelRequested, this, &MainController::cancelDownload);
}

MainController::~MainController() = default;

MainController *MainController::create(QQmlEngine *, QJSEngine *)
{
    return ControllerRegistry::forQml<MainController>();
}

QCoro::Task<> MainController::onInit()
{
    // 1. the registry has already arranged onReady after the next frame.
    // 2. package information (the remote side's: the version gate and the About dialog)
    m_remote->readPackageInfo();
    // 3. preference store, this controller's, shared with the notice counters
    m_prefs = new PreferenceStore(this);
    m_remote->setStore(m_prefs);
    // 4. backend client, not waited for
    m_remote->connectBackend();
    // The playlist does not depend on the remote configuration: its kept
    // copy is read, or it downloads, beside it (and while the window draws
    // its first frames) and is taken up in step 8, as if asked for there.
    const ListOrigin allChannelsOrigin = originOf(ListMode::AllChannels);
    QCoro::Task<PlaylistResult> allChannels = openList(allChannelsOrigin);
    // 5, 6. favourites and history
    m_lists->setStore(m_prefs);
    m_lists->loadFavorites();
    m_lists->loadHistory();
    // 7. remote configuration, waited for; it never fails
    co_await m_remote->loadRemoteConfiguration();
    // 8. the "All Channels" playlist: its copy, or a newer list come meanwhile
    if (!(co_await std::move(allChannels)).ok())
        openDialog(errorDialog(tr("An error occurred while loading the playlist.")));
    m_listStatus.show(allChannelsOrigin.key);
    m_channels.setItems(m_caches.value(allChannelsOrigin.key));
    // 9. only a playlist with channels replaces the splash
    if (!channels().isEmpty()) {
        m_currentChannels = channels();
        setIsLoading(false);
    }
    m_started = true;
    emit startUpEnded();
    // 10. the search-field listener
    connect(&m_searchController, &TextFieldController::textChanged, this, &MainController::onSearchFieldChanged,
            Qt::UniqueConnection);
}

bool MainController::isVersionValid() const { return m_remote->isVersionValid(); }

namespace {
// Each list mode's text and playlist, in ListMode's order.
struct ModeEntry
{
    MainController::ListMode mode;
    const char *text;
    const char *path;
};
constexpr ModeEntry kModeTable[] = {
    {MainController::ListMode::AllChannels, "All Channels", "/iptv/index.m3u"},
    {MainController::ListMode::Categories, "Categories", "/iptv/index.category.m3u"},
    {MainController::ListMode::Languages, "Languages", "/iptv/index.language.m3u"},
    {MainController::ListMode::Countries, "Countries", "/iptv/index.country.m3u"},
    {MainController::ListMode::Regions, "Regions", "/iptv/index.region.m3u"},
};
static_assert(std::size(kModeTable) == MainController::kListModes);

const ModeEntry &entryOf(MainController::ListMode mode) { return kModeTable[size_t(mode)]; }
} // namespace

QString MainController::modeText(ListMode mode) { return QString::fromUtf8(entryOf(mode).text); }

std::optional<MainController::ListMode> MainController::modeFromText(const QString &text)
{
    for (const ModeEntry &e : kModeTable)
        if (text == QLatin1String(e.text))
            return e.mode;
    return std::nullopt;
}

QStringList MainController::modes() const
{
    QStringList texts;
    for (const ModeEntry &e : kModeTable)
        texts << modeText(e.mode);
    return texts;
}

QVariantList MainController::modeMenu() const
{
    QVariantList entries;
    for (const ModeEntry &e : kModeTable)
        entries << QVariantMap{{QStringLiteral("mode"), int(e.mode)}, // QML reads an enum as its number
                               {QStringLiteral("text"), modeText(e.mode)}};
    return entries;
}

QString MainController::playlistUrl(ListMode mode)
{
    return Settings::playlistBaseUrl() + QString::fromUtf8(entryOf(mode).path);
}

MainController::ListOrigin MainController::originOf(ListMode mode)
{
    // The collection's path names the list: stable whatever server it is read from.
    return {QString::fromUtf8(entryOf(mode).path), playlistUrl(mode), mode != ListMode::AllChannels, {}, false, {}};
}

PlaylistItems MainController::cacheFor(const QString &modeText) const
{
    return cacheFor(modeFromText(modeText).value_or(ListMode::AllChannels));
}

QCoro::Task<> MainController::fetchPlaylist(QString url)
{
    showPlaylist(co_await m_playlistLoader->fetchPlaylist(url));
}

void MainController::showPlaylist(PlaylistResult result)
{
    if (!result.ok())
        openDialog(errorDialog(tr("An error occurred while loading the playlist.")));
    else
        keepPlaylist(originOf(ListMode::AllChannels).key, result);
    m_channels.setItems(result.ok() ? cacheFor(ListMode::AllChannels) : PlaylistItems());
}

void MainController::keepPlaylist(const QString &key, PlaylistResult &result)
{
    m_caches[key] = std::move(*result.items);
    emit playlistKept(result.headers, result.guide);
}

void MainController::keepPlaylist(const ListOrigin &origin, PlaylistResult &result)
{
    result.giveStreamsUserAgent(origin.userAgent);
    keepPlaylist(origin.key, result);
}

QVariantMap MainController::errorDialog(const QString &message) const { return DialogRequest::error(message); }

void MainController::openDialog(const QVariantMap &dialog) { emit dialogRequested(dialog); }

void MainController::setIsLoading(bool v)
{
    if (assignIfChanged(m_isLoading, v))
        emit isLoadingChanged();
}

void MainController::setShowChannels(bool v)
{
    if (assignIfChanged(m_showChannels, v))
        emit showChannelsChanged();
}

void MainController::setIsBrowseMode(bool v)
{
    if (assignIfChanged(m_isBrowseMode, v))
        emit isBrowseModeChanged();
}

void MainController::setIsListLoading(bool v)
{
    // Notifies on every set: the pulse (true, then at once false) must reach
    // views even when the value ends where it started.
    m_isListLoading = v;
    emit isListLoadingChanged();
}

void MainController::setListMode(ListMode mode)
{
    setShownSource(std::nullopt); // a mode chosen: no source is
    if (assignIfChanged(m_selectedMode, mode))
        emit listModeChanged();
}

void MainController::setSelectedMode(const QString &text)
{
    if (const std::optional<ListMode> mode = modeFromText(text))
        setListMode(*mode);
}

void MainController::setCategories(QStringList titles)
{
    if (assignIfChanged(m_categories, std::move(titles)))
        emit categoriesChanged();
}
