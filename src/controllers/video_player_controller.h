#pragma once
#include "controllers/channel_recorder.h"
#include "controllers/controller.h"
#include "controllers/live_timeshift.h"
#include "controllers/volume_control.h"
#include "models/playlist_item.h"
#include "player/file_options.h"
#include "player/media_player.h"
#include "player/video_surface.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class FavoritesHistory;
class MainController;
class QQmlEngine;
class QJSEngine;
class QQuickWindow;

// Plays the channel the user picks, keeps the history, and tells the video
// area the channel's name, whether it is a favourite and whether it failed.
class VideoPlayerController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentNameChanged FINAL)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY isFavoriteChanged FINAL)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged FINAL)
    Q_PROPERTY(MediaPlayer *player READ player CONSTANT FINAL)
    Q_PROPERTY(VolumeControl *volume READ volume CONSTANT FINAL)
    Q_PROPERTY(LiveTimeshift *timeshift READ timeshift CONSTANT FINAL)
    Q_PROPERTY(ChannelRecorder *recorder READ recorder CONSTANT FINAL)
    Q_PROPERTY(VideoSurface *videoController READ videoController NOTIFY videoControllerChanged FINAL)
    Q_PROPERTY(QStringList historyLogos READ historyLogos NOTIFY historyChanged FINAL)
    // The programme replayed from the channel's archive; "" while live.
    Q_PROPERTY(QString replayTitle READ replayTitle NOTIFY replayTitleChanged FINAL)

public:
    // How a channel's link is opened: the address and the per-file options
    // (headers, kept track choices). Without one, the link is opened as it is.
    using FileToOpenFor = std::function<FileToOpen(const QString &link)>;

    // The wiring hands over the main controller (the version gate), the
    // favourites and history, and how links are opened. No default
    // constructor: QML uses create().
    VideoPlayerController(MainController *mainController, FavoritesHistory *lists, FileToOpenFor fileToOpen,
                          QObject *parent);
    ~VideoPlayerController() override;
    static VideoPlayerController *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<> onInit() override;
    void onClose() override;

    // Plays a channel live; or, given `replayLink`, a programme of its
    // archive (see Catchup::address) with the channel's headers and choices.
    QCoro::Task<> selectVideo(PlaylistItemPtr item, QString replayLink = QString(), QString replayTitle = QString());
    // From a replayed programme back to the channel live.
    Q_INVOKABLE void backToLive();
    Q_INVOKABLE void selectHistoryAt(int index); // a tile of the history strip
    Q_INVOKABLE void toggleFavorite();
    // Starts recording the channel playing, or stops the recording.
    Q_INVOKABLE void toggleRecording();

    MainController *mainController() const { return m_mainController; }
    const PlaylistItemPtr &currentItem() const { return m_currentItem; }
    MediaPlayer *player() const { return m_player; }
    VolumeControl *volume() const { return m_volume; }
    LiveTimeshift *timeshift() const { return m_timeshift; }
    ChannelRecorder *recorder() const { return m_recorder; }
    VideoSurface *videoController() const { return m_videoController; }
    QString currentName() const { return m_currentName; }
    bool isFavorite() const { return m_isFavorite; }
    bool isUnavailable() const { return m_isUnavailable; }
    QString replayTitle() const { return m_replayTitle; }
    void setIsFavorite(bool v);
    QStringList historyLogos() const;

    // The window the picture output renders in (the application's).
    static void setOutputWindow(QQuickWindow *window);

signals:
    void currentNameChanged();
    void isFavoriteChanged();
    void isUnavailableChanged();
    void replayTitleChanged();
    void videoControllerChanged();
    void historyChanged(); // with the "carousel" update
    // A channel was picked (list, history, favourites or a zapping key):
    // the window's picture takes the keys, wherever the click left them.
    void channelChosen();

private:
    void setIsUnavailable(bool v);
    QCoro::Task<> onPlayerError(QString message);

    // Fields, in the controller's documented order (docs/ARCHITECTURE.md, "Controllers' fields").
    MainController *m_mainController;
    FavoritesHistory *m_lists;
    FileToOpenFor m_fileToOpen;
    PlaylistItemPtr m_currentItem;
    MediaPlayer *m_player;
    VolumeControl *m_volume;    // the volume asked for and the mute button's memory
    LiveTimeshift *m_timeshift; // seeking, and how far behind live
    ChannelRecorder *m_recorder;
    QPointer<VideoSurface> m_videoController;
    QString m_currentName;
    QString m_replayTitle;
    bool m_isFavorite = false;
    bool m_isUnavailable = false;
    quint64 m_zap = 0;       // choices made so far
    quint64 m_openedZap = 0; // the choice whose channel the player was last asked to open
};
