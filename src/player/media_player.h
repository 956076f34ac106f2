#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include "base/notifier.h"
#include "base/stream_address_policy.h"
#include "player/file_options.h"
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_node;
class VideoSurface;

// The program's media player on one libmpv handle. Operations wait for the
// ready gate ("idle-active" reported) and the attach gate (no picture output
// being attached), then run one at a time in request order. When libmpv
// cannot be started the gates open at once, operations do nothing, and
// opening a channel reports an error.
//
// The handle is shared with the picture output, which frees its render
// context on the render thread before letting go: the handle is destroyed by
// whichever lets go last, never before the render context.
class MediaPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged FINAL)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged FINAL)
    Q_PROPERTY(double position READ position NOTIFY positionChanged FINAL)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged FINAL)
    Q_PROPERTY(int displayWidth READ displayWidth NOTIFY displaySizeChanged FINAL)
    Q_PROPERTY(int displayHeight READ displayHeight NOTIFY displaySizeChanged FINAL)
    Q_PROPERTY(QStringList subtitle READ subtitle NOTIFY subtitleChanged FINAL)
    // What the stream allows: a known length to seek in, or a live stream
    // whose received part stays seekable in the buffer (libmpv's cache, on disk).
    Q_PROPERTY(bool seekable READ seekable NOTIFY seekableChanged FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)
    Q_PROPERTY(bool live READ live NOTIFY seekableChanged FINAL)
    Q_PROPERTY(double bufferStart READ bufferStart NOTIFY bufferChanged FINAL)
    Q_PROPERTY(double bufferEnd READ bufferEnd NOTIFY bufferChanged FINAL)
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    // options: libmpv options for this file only (headers, kept track choices).
    // An address the rules refuse (base/stream_address_policy.h) never
    // reaches libmpv: the open reports an error instead.
    QCoro::Task<> open(QString link, FileOptions options = {}, StreamAddressRules rules = {});
    QCoro::Task<> stop();
    QCoro::Task<> setVolume(double volume);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> playOrPause();
    QCoro::Task<> seek(double seconds);
    void dispose();

    // Fire-and-forget forms for the view's controls.
    Q_INVOKABLE void requestPlay() { play(); }
    Q_INVOKABLE void requestPause() { pause(); }
    Q_INVOKABLE void requestPlayOrPause() { playOrPause(); }
    Q_INVOKABLE void requestSeek(double seconds) { seek(seconds); }
    Q_INVOKABLE void requestVolume(double volume) { setVolume(volume); }

    bool playing() const { return m_playing; }
    bool completed() const { return m_completed; }
    double position() const { return m_position; }
    double volume() const { return m_volume; }
    bool buffering() const { return m_buffering; }
    int displayWidth() const { return m_displayWidth; }   // 0: absent
    int displayHeight() const { return m_displayHeight; } // 0: absent
    QStringList subtitle() const { return m_subtitle; }
    bool seekable() const { return m_seekable; }
    double duration() const { return m_duration; } // 0: unknown
    // A stream open that libmpv cannot seek in by itself: seeks stay inside the buffer.
    bool live() const { return m_seekableKnown && !m_seekable; }
    // The buffered range around the position, in stream time; both 0 when none.
    double bufferStart() const { return m_bufferStart; }
    double bufferEnd() const { return m_bufferEnd; }
    qint64 bufferBytesOnDisk() const { return m_bufferBytesOnDisk; }
    QString fileFormat() const { return m_fileFormat; } // libmpv's demuxer name ("hls", "mpegts", "mp4"...)
    // What was last opened (the address the policy allowed, its options);
    // empty after a stop. The recorder opens the same.
    QString openedAddress() const { return m_openedAddress; }
    FileOptions openedOptions() const { return m_openedOptions; }
    // The buffer file only grows while a stream is open: past this many
    // bytes a live stream is opened afresh, which starts a new file.
    void setDiskBudget(qint64 bytes) { m_diskBudget = bytes; }
    qint64 diskBudget() const { return m_diskBudget; }
    // Where libmpv keeps the buffer's file (removed from the folder as it is made).
    static QString bufferFolder();
    bool isReady() const { return m_ready; }
    bool isDisposed() const { return m_disposed; }
    bool isFailed() const { return m_failed; } // libmpv could not be started

    // The handle once ready (nullptr if libmpv failed or the player was
    // disposed). The surface attaches to it.
    QCoro::Task<mpv_handle *> handle();
    std::shared_ptr<mpv_handle> sharedHandle() const { return m_core; }
    void setAttaching(bool attaching);
    VideoSurface *surface() const; // out of line: VideoSurface is only declared here
    void setSurface(VideoSurface *surface);

    // Whether a log line makes the channel unavailable.
    static bool isErrorLog(const QString &level, const QString &prefix, const QString &text);

signals:
    void playingChanged();
    void completedChanged();
    void positionChanged();
    void volumeChanged();
    void bufferingChanged();
    void displaySizeChanged();
    void subtitleChanged();
    void seekableChanged();
    void durationChanged();
    void bufferChanged();
    void opened();          // a new stream was asked for: what was buffered is gone
    void bufferRestarted(); // the disk budget was reached and the live stream opened afresh
    void error(const QString &message);

private:
    void create();
    void notifyGates();
    bool isRequested(int64_t entry) const; // one of the entries of the last open
    void drainEvents();
    void handleEvent(const mpv_event &event);
    // One per kind of event handleEvent passes on.
    void onPropertyChange(const mpv_event &event);
    void onHook(const mpv_event &event);
    void onStartFile(const mpv_event &event);
    void onEndFile(const mpv_event &event);
    void onLogMessage(const mpv_event &event);
    QCoro::Task<> waitTurn(quint64 ticket);
    void finishTurn();
    QCoro::Task<> inTurn(std::function<void()> steps, std::function<void()> withoutHandle = {});
    // The libmpv steps of each operation, run inside its turn.
    void stopSteps();
    void playOrPauseSteps(std::optional<bool> pause); // none: cycle
    bool readFlag(const char *name);
    void setFlag(const char *name, bool value);
    bool command(const char *text);                                    // logs a failure
    bool loadfile(const QString &address, const FileOptions &options); // reports a failure as an error

    void setPlaying(bool v);
    void setCompleted(bool v);
    void setBuffering(bool v);
    void setDisplaySize(int w, int h);
    void setSubtitle(int index, const QString &text);
    void onCacheState(const mpv_node &state);
    void resetStreamState();

    std::shared_ptr<mpv_handle> m_core; // null once disposed
    mpv_handle *m_mpv = nullptr;        // m_core's, for calls
    bool m_ready = false;
    bool m_failed = false;
    bool m_attaching = false;
    bool m_disposed = false;
    bool m_eventsEnded = false;
    bool m_playRequest = false;
    bool m_bufferingChange = false;
    bool m_segmentsFailed = false;     // segments of the current stream failed to load
    bool m_loadfileTakesIndex = false; // "loadfile <url> <flags> <index> <options>" (libmpv 0.38 on)
    // libmpv's playlist entries of the last open, -1 after a stop: one, or
    // those of a playlist the address held.
    int64_t m_requestedEntry = -1;
    int64_t m_requestedLastEntry = -1;
    int64_t m_startedEntry = -1; // the entry of the last "start-file"
    uint64_t m_pendingHook = 0;  // a load hook to let go once the events are drained
    bool m_hookForRequested = false;
    bool m_logsCurrent = false; // log lines now concern the file last opened
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;

    bool m_playing = false;
    bool m_completed = false;
    double m_position = 0;
    double m_volume = 100;
    bool m_buffering = false;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    QStringList m_subtitle{QString(), QString()};
    bool m_seekable = false;
    bool m_seekableKnown = false;
    double m_duration = 0;
    double m_bufferStart = 0;
    double m_bufferEnd = 0;
    qint64 m_bufferBytesOnDisk = 0;
    qint64 m_diskBudget;
    bool m_restartAsked = false;
    QString m_fileFormat;
    QString m_openedLink;
    QString m_openedAddress;
    FileOptions m_openedOptions;
    StreamAddressRules m_openedRules;
    QPointer<VideoSurface> m_surface;
    Notifier m_gates{this}; // the ready or attach gate changed
    Notifier m_turns{this}; // an operation finished its turn
};
