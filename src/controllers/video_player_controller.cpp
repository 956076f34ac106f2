#include "video_player_controller.h"

#include "base/assign_if_changed.h"
#include "base/debug_log.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "player/media_player.h"
#include "player/mpv_library.h"
#include "player/video_surface.h"

#include <QJSEngine>
#include <QPointer>
#include <QQuickWindow>

static QPointer<QQuickWindow> &outputWindow()
{
    static QPointer<QQuickWindow> window;
    return window;
}

void VideoPlayerController::setOutputWindow(QQuickWindow *window) { outputWindow() = window; }

VideoPlayerController::VideoPlayerController(MainController *mainController, FavoritesHistory *lists,
                                             FileToOpenFor fileToOpen, QObject *parent)
    : Controller(parent),
      m_mainController(mainController),
      m_lists(lists),
      m_fileToOpen(std::move(fileToOpen)),
      m_player(new MediaPlayer(this)),
      m_volume(new VolumeControl(m_player, this)),
      m_timeshift(new LiveTimeshift(m_player, this)),
      m_recorder(new ChannelRecorder(this))
{
    if (!m_lists)
        return;
    // The history strip follows the history.
    connect(m_lists, &FavoritesHistory::historyChanged, this, [this] {
        update(QStringLiteral("carousel"));
        emit historyChanged();
    });
    // A favourite removed from the favourites list: the heart of the channel
    // playing turns off when it is that channel.
    connect(m_lists, &FavoritesHistory::favoriteRemoved, this, [this](const PlaylistItemPtr &item) {
        if (m_currentItem && m_currentItem->link() == item->link())
            setIsFavorite(false);
    });
}

VideoPlayerController::~VideoPlayerController() = default;

VideoPlayerController *VideoPlayerController::create(QQmlEngine *, QJSEngine *)
{
    return ControllerRegistry::forQml<VideoPlayerController>();
}

QCoro::Task<> VideoPlayerController::onInit()
{
    QPointer<VideoPlayerController> self(this);
    co_await m_volume->set(50);
    if (!self)
        co_return;
    connect(m_player, &MediaPlayer::error, this, &VideoPlayerController::onPlayerError);
    const QPointer<MediaPlayer> player(m_player);
    VideoSurface *surface = co_await VideoSurface::create(m_player, outputWindow(), true);
    if (self && surface) {
        m_videoController = surface;
        emit videoControllerChanged();
    }
}

QCoro::Task<> VideoPlayerController::onPlayerError(QString message)
{
    DebugLog::write(logControllers(), QString::fromUtf8("Player error: ") + message);
    // Between a choice's stop and its open, a report can only concern the
    // channel left behind; and a report is moot once another choice is made
    // while its stop waits its turn.
    if (m_openedZap != m_zap)
        co_return;
    const quint64 zap = m_zap;
    QPointer<VideoPlayerController> self(this);
    co_await m_player->stop();
    if (self && m_zap == zap)
        setIsUnavailable(true);
}

void VideoPlayerController::onClose()
{
    m_recorder->stop(); // the file is finished before the program ends
    m_player->dispose();
}

void VideoPlayerController::toggleRecording()
{
    if (m_recorder->recording())
        m_recorder->stop();
    else
        m_recorder->start(m_currentName, m_player->openedAddress(), m_player->openedOptions(), m_player->fileFormat());
}

void VideoPlayerController::backToLive()
{
    if (m_currentItem && !m_replayTitle.isEmpty())
        selectVideo(m_currentItem);
}

QCoro::Task<> VideoPlayerController::selectVideo(PlaylistItemPtr item, QString replayLink, QString replayTitle)
{
    QPointer<VideoPlayerController> self(this);
    const quint64 zap = ++m_zap;
    emit channelChosen();
    // A channel picked before libmpv's deferred opening: it is needed now.
    MpvLibrary::loadInBackground();
    co_await m_player->stop();
    if (!self || !m_lists)
        co_return;
    if (zap == m_zap)
        setIsUnavailable(false);
    m_lists->recordPlayed(item); // the strip follows (see the constructor)
    m_currentItem = item;
    if (m_currentName != item->name()) {
        m_currentName = item->name();
        emit currentNameChanged();
    }
    setIsFavorite(m_lists->isFavorite(item->link()));
    if (m_replayTitle != replayTitle) {
        m_replayTitle = replayTitle;
        emit replayTitleChanged();
    }
    m_openedZap = zap;
    // Network streams only, unless the link comes from a playlist file the
    // user chose on this machine (the rules come with the file to open). A
    // refused address ends as unavailable.
    auto fileFor = [this](const QString &link) { return m_fileToOpen ? m_fileToOpen(link) : FileToOpen{link, {}, {}}; };
    FileToOpen file = fileFor(item->link());
    if (!replayLink.isEmpty()) {
        // The archive's address, with the channel's headers and track
        // choices; what the archive's own link says wins.
        const FileToOpen archive = fileFor(replayLink);
        file.address = archive.address;
        for (const FileOption &own : archive.options) {
            file.options.removeIf([&own](const FileOption &o) { return o.name == own.name; });
            file.options.append(own);
        }
    }
    m_player->open(file.address, file.options, file.rules);
}

void VideoPlayerController::selectHistoryAt(int index)
{
    if (!m_mainController || !m_lists || !m_mainController->isVersionValid())
        return;
    const PlaylistItems &history = m_lists->history();
    if (index >= 0 && index < history.size())
        selectVideo(history[index]);
}

void VideoPlayerController::toggleFavorite()
{
    if (!m_currentItem || !m_lists)
        return;
    // The heart first, then the list and whatever shows it.
    setIsFavorite(!m_lists->isFavorite(m_currentItem->link()));
    m_lists->toggleFavorite(m_currentItem);
}

QStringList VideoPlayerController::historyLogos() const
{
    QStringList logos;
    if (m_lists)
        for (const PlaylistItemPtr &item : m_lists->history())
            logos << item->logo();
    return logos;
}

void VideoPlayerController::setIsFavorite(bool v)
{
    if (assignIfChanged(m_isFavorite, v))
        emit isFavoriteChanged();
}

void VideoPlayerController::setIsUnavailable(bool v)
{
    if (assignIfChanged(m_isUnavailable, v))
        emit isUnavailableChanged();
}

// Its own moc object: tests of the main controller link no player.
#include "moc_video_player_controller.cpp"
