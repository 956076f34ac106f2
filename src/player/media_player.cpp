#include "media_player.h"

#include "base/assign_if_changed.h"
#include "base/debug_log.h"
#include "base/settings.h"
#include "player/mpv_properties.h"
#include "player/video_surface.h"

#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTimer>
#include <limits>
#include <mpv/client.h>

#include "player/mpv_library.h"
#include "player/mpv_node.h"

namespace {
// Properties set right after creation, in this order.
const char *const kInitialProperties[][2] = {
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    {"network-timeout", "5"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"dither", "no"},
    {"correct-downscaling", "no"},
    {"linear-downscaling", "no"},
    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},
    {"subs-fallback", "yes"},
    {"subs-with-matching-audio", "yes"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"demuxer-max-bytes", "33554432"},
    {"demuxer-max-back-bytes", "33554432"},
    // The live buffer: what was received stays seekable, its packets in a
    // file (the folder is set at creation) and only their index in memory,
    // which the two limits above now bound. The file is removed from the
    // folder as it is made, and freed when the stream is closed.
    {"cache", "yes"},
    {"cache-on-disk", "yes"},
    // Reading ahead, paused or not, goes as far as the buffer reaches back:
    // a live channel paused goes on arriving for that long, a film is
    // fetched no further ahead.
    {"cache-secs", "1800"},
    {"vo", "null"},
    {"demuxer-lavf-o", MpvOption::NetworkOnlyDemuxer},
    // An m3u or pls over the network names only network streams (libmpv's
    // default; the address policy keeps the first file on the network).
    {"load-unsafe-playlists", "no"},
    {"sub-ass", "no"},
    {"sub-visibility", "no"},
    {"secondary-sub-visibility", "no"},
    // Addresses come from the internet: never hand them to an external downloader.
    {"ytdl", "no"},
};

// Options set before libmpv starts.
const char *const kStartOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
};

enum Observed : uint64_t {
    Pause = 1,
    TimePos,
    Volume,
    CoreIdle,
    PausedForCache,
    VideoOutParams,
    EofReached,
    IdleActive,
    SubText,
    SecondarySubText,
    Seekable,
    Duration,
    CacheState,
    FileFormat
};
// What is observed, in this order; the id comes back with each change.
struct ObservedProperty
{
    Observed id;
    const char *name;
    mpv_format format;
};
const ObservedProperty kObserved[] = {
    {Pause, MpvProperty::Pause, MPV_FORMAT_FLAG},
    {TimePos, MpvProperty::TimePos, MPV_FORMAT_DOUBLE},
    {Volume, MpvProperty::Volume, MPV_FORMAT_DOUBLE},
    {CoreIdle, MpvProperty::CoreIdle, MPV_FORMAT_FLAG},
    {PausedForCache, MpvProperty::PausedForCache, MPV_FORMAT_FLAG},
    {VideoOutParams, MpvProperty::VideoOutParams, MPV_FORMAT_NODE},
    {EofReached, MpvProperty::EofReached, MPV_FORMAT_FLAG},
    {IdleActive, MpvProperty::IdleActive, MPV_FORMAT_FLAG},
    {SubText, MpvProperty::SubText, MPV_FORMAT_NODE},
    {SecondarySubText, MpvProperty::SecondarySubText, MPV_FORMAT_NODE},
    {Seekable, MpvProperty::Seekable, MPV_FORMAT_FLAG},
    {Duration, MpvProperty::Duration, MPV_FORMAT_DOUBLE},
    {CacheState, MpvProperty::DemuxerCacheState, MPV_FORMAT_NODE},
    {FileFormat, MpvProperty::FileFormat, MPV_FORMAT_STRING},
};
const uint64_t kLoadHook = 100;

using MpvNode::member;

int64_t intValue(const mpv_node *node) { return node && node->format == MPV_FORMAT_INT64 ? node->u.int64 : 0; }
double doubleValue(const mpv_node *node) { return node && node->format == MPV_FORMAT_DOUBLE ? node->u.double_ : 0; }

// A side of the picture as the stream reports it; 0 (absent) when it is none.
int pictureSide(const mpv_node *node)
{
    const int64_t v = intValue(node);
    return v > 0 && v <= std::numeric_limits<int>::max() ? int(v) : 0;
}
} // namespace

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent), m_diskBudget(Settings::timeshiftDiskBudget())
{
    MpvLibrary::whenLoaded(this, [this] { create(); }); // the GUI thread goes on meanwhile
}

MediaPlayer::~MediaPlayer() { dispose(); }

void MediaPlayer::create()
{
    if (m_disposed)
        return;
    auto fail = [this](const QString &why) {
        DebugLog::write(logPlayer(), why);
        m_core.reset();
        m_mpv = nullptr;
        m_failed = true;
        notifyGates(); // waiting operations go on, and do nothing
        emit error(why);
    };
    const MpvLibrary &library = MpvLibrary::get();
    if (!library.loaded) // not there, or of a client API the program was not written for
        return fail(library.failure);
    m_loadfileTakesIndex = MpvLibrary::loadfileTakesIndex(library.clientApi);
    // mpv_create fails, for one, when LC_NUMERIC is not "C".
    mpv_handle *h = mpv_create();
    if (!h)
        return fail(QStringLiteral("mpv_create failed"));
    m_core.reset(h, [](mpv_handle *h) { mpv_terminate_destroy(h); });
    m_mpv = h;
    mpv_set_option_string(m_mpv, MpvProperty::VideoTrack, "no");
    // libmpv's own scripts (on-screen controller, statistics, console,
    // profiles, the external downloader's hook) are of no use inside the
    // program; left on, their interpreters start beside the first picture of
    // the home page. Nor is the user's mpv configuration read.
    for (const auto &o : kStartOptions)
        mpv_set_option_string(m_mpv, o[0], o[1]);
    if (mpv_initialize(m_mpv) < 0)
        return fail(QStringLiteral("mpv_initialize failed"));
    // libmpv's threads only post a queued call; events are drained here, in order.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MediaPlayer *>(self), &MediaPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    for (const auto &p : kInitialProperties)
        mpv_set_property_string(m_mpv, p[0], p[1]);
    const QString folder = bufferFolder();
    QDir().mkpath(folder);
    mpv_set_property_string(m_mpv, "cache-dir", QFile::encodeName(folder).constData());
    for (const auto &p : kObserved)
        mpv_observe_property(m_mpv, p.id, p.name, p.format);
    // "warn" rather than "error": a stream whose segments vanish only warns
    // (see m_segmentsFailed); the error rule itself looks at "error" alone.
    mpv_request_log_messages(m_mpv, "warn");
    // Log lines come in order among themselves but not with the events, so a
    // channel zapped past may still be logging its failure after the next
    // one was asked for. libmpv waits at each file's load hook until we let
    // it go: by then the file before has ended, and once the lines already
    // queued are read, every line that follows concerns the new file.
    mpv_hook_add(m_mpv, kLoadHook, "on_load", 0);
    drainEvents();
}

QCoro::Task<mpv_handle *> MediaPlayer::handle()
{
    while (!m_ready && !m_disposed && !m_failed)
        co_await m_gates.wait();
    co_return m_disposed ? nullptr : m_mpv;
}

VideoSurface *MediaPlayer::surface() const { return m_surface; }

QString MediaPlayer::bufferFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/timeshift");
}

void MediaPlayer::setSurface(VideoSurface *surface) { m_surface = surface; }

void MediaPlayer::notifyGates() { m_gates.notifyAll(); }

bool MediaPlayer::isRequested(int64_t entry) const
{
    return m_requestedEntry >= 0 && entry >= m_requestedEntry && entry <= m_requestedLastEntry;
}

void MediaPlayer::setAttaching(bool attaching)
{
    m_attaching = attaching;
    notifyGates();
}

void MediaPlayer::drainEvents()
{
    while (m_mpv && !m_eventsEnded) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
    if (m_mpv && m_pendingHook) {
        // Every line logged before the hook has been read.
        m_logsCurrent = m_hookForRequested && isRequested(m_startedEntry);
        mpv_hook_continue(m_mpv, m_pendingHook);
        m_pendingHook = 0;
    }
}

bool MediaPlayer::isErrorLog(const QString &level, const QString &prefix, const QString &text)
{
    static const QStringList prefixes = {QStringLiteral("file"), QStringLiteral("vd"), QStringLiteral("ad"),
                                         QStringLiteral("cplayer"), QStringLiteral("stream")};
    if (level.trimmed() != QLatin1String("error"))
        return false;
    // A machine without a sound device still shows the picture: libmpv goes
    // on without audio, so this is no failure of the channel.
    if (text.trimmed().startsWith(QLatin1String("Could not open/initialize audio device")))
        return false;
    const QString p = prefix.trimmed();
    return prefixes.contains(p) || (p == QLatin1String("ffmpeg") && text.trimmed().startsWith(QLatin1String("tcp:")));
}

void MediaPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: onPropertyChange(event); return;
    case MPV_EVENT_HOOK: onHook(event); return;
    default: break;
    }
    if (!m_ready)
        return;
    if (event.error < 0) {
        emit error(QString::fromUtf8(mpv_error_string(event.error)));
        return;
    }
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: onStartFile(event); break;
    case MPV_EVENT_END_FILE: onEndFile(event); break;
    case MPV_EVENT_LOG_MESSAGE: onLogMessage(event); break;
    default: break;
    }
}

void MediaPlayer::onPropertyChange(const mpv_event &event)
{
    const auto *prop = static_cast<const mpv_event_property *>(event.data);
    if (!m_ready) {
        if (event.reply_userdata == IdleActive && prop->format == MPV_FORMAT_FLAG) {
            m_ready = true;
            notifyGates();
        }
        return;
    }
    if (m_ready && event.error < 0)
        emit error(QString::fromUtf8(mpv_error_string(event.error)));
    switch (event.reply_userdata) {
    case Pause:
        if (prop->format == MPV_FORMAT_FLAG && m_playRequest)
            setPlaying(!*static_cast<int *>(prop->data));
        break;
    case CoreIdle:
        if (prop->format == MPV_FORMAT_FLAG) {
            if (!*static_cast<int *>(prop->data))
                setBuffering(false);
            else if (m_bufferingChange)
                setBuffering(true);
            m_bufferingChange = true;
        }
        break;
    case PausedForCache:
        if (prop->format == MPV_FORMAT_FLAG)
            setBuffering(*static_cast<int *>(prop->data));
        break;
    case TimePos:
        if (prop->format == MPV_FORMAT_DOUBLE) {
            m_position = std::round(*static_cast<double *>(prop->data) * 1e6) / 1e6;
            emit positionChanged();
        }
        break;
    case Volume:
        if (prop->format == MPV_FORMAT_DOUBLE) {
            m_volume = *static_cast<double *>(prop->data);
            emit volumeChanged();
        }
        break;
    case EofReached:
        if (prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data) && m_segmentsFailed) {
            // The stream ended because its segments were gone: a dead
            // channel, not the end of a programme.
            m_segmentsFailed = false;
            emit error(QStringLiteral("Failed to open segment"));
            break;
        }
        if (prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data)) {
            if (m_playRequest) {
                setPlaying(false);
                setCompleted(true);
            }
            setBuffering(false);
        }
        break;
    case VideoOutParams:
        if (prop->format == MPV_FORMAT_NODE) {
            const auto *node = static_cast<const mpv_node *>(prop->data);
            int w = pictureSide(member(*node, "dw"));
            int h = pictureSide(member(*node, "dh"));
            const int64_t rotate = intValue(member(*node, "rotate"));
            if (rotate != 0 && rotate != 180)
                std::swap(w, h);
            if (member(*node, "dw"))
                setDisplaySize(w, h);
        }
        break;
    case Seekable: {
        const bool known = prop->format == MPV_FORMAT_FLAG;
        const bool seekable = known && *static_cast<int *>(prop->data);
        if (known != m_seekableKnown || seekable != m_seekable) {
            m_seekableKnown = known;
            m_seekable = seekable;
            emit seekableChanged();
        }
        break;
    }
    case Duration: {
        const double d = prop->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(prop->data) : 0;
        if (assignIfChanged(m_duration, d))
            emit durationChanged();
        break;
    }
    case CacheState:
        if (prop->format == MPV_FORMAT_NODE)
            onCacheState(*static_cast<const mpv_node *>(prop->data));
        break;
    case FileFormat:
        m_fileFormat =
            prop->format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char **>(prop->data)) : QString();
        break;
    case SubText:
    case SecondarySubText:
        if (prop->format == MPV_FORMAT_NODE) {
            const auto *node = static_cast<const mpv_node *>(prop->data);
            if (node->format == MPV_FORMAT_STRING)
                setSubtitle(event.reply_userdata == SubText ? 0 : 1, QString::fromUtf8(node->u.string));
        } else if (prop->format == MPV_FORMAT_NONE) {
            // No subtitle track any more (turned off from the track menu):
            // its last line must not stay on screen.
            setSubtitle(event.reply_userdata == SubText ? 0 : 1, QString());
        }
        break;
    }
}

void MediaPlayer::onCacheState(const mpv_node &state)
{
    // The range the position is in; before the first frame, the latest.
    double start = 0, end = 0;
    bool holdsPosition = false;
    if (const mpv_node *ranges = member(state, "seekable-ranges"); ranges && ranges->format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < ranges->u.list->num; ++i) {
            const mpv_node &r = ranges->u.list->values[i];
            const double s = doubleValue(member(r, "start")), e = doubleValue(member(r, "end"));
            const bool holds = m_position >= s - 1 && m_position <= e + 1;
            if (holdsPosition && !holds)
                continue;
            if (holds > holdsPosition || e > end) {
                start = s;
                end = e;
                holdsPosition = holds;
            }
        }
    }
    m_bufferBytesOnDisk = intValue(member(state, "file-cache-bytes"));
    if (start != m_bufferStart || end != m_bufferEnd) {
        m_bufferStart = start;
        m_bufferEnd = end;
        emit bufferChanged();
    }
    // libmpv never reuses the file's space while the stream is open: a live
    // stream past the budget starts a new file at the live edge.
    if (live() && m_bufferBytesOnDisk > m_diskBudget && !m_restartAsked && !m_openedLink.isEmpty()) {
        m_restartAsked = true;
        DebugLog::write(logPlayer(), QStringLiteral("Live buffer past its disk budget: opened afresh"));
        const bool wasPlaying = m_playing;
        open(m_openedLink, m_openedOptions, m_openedRules);
        if (!wasPlaying)
            pause();
        emit bufferRestarted();
    }
}

void MediaPlayer::resetStreamState()
{
    m_restartAsked = false;
    m_fileFormat.clear();
    m_bufferBytesOnDisk = 0;
    if (m_seekableKnown || m_seekable) {
        m_seekableKnown = m_seekable = false;
        emit seekableChanged();
    }
    if (assignIfChanged(m_duration, 0.0))
        emit durationChanged();
    if (m_bufferStart != 0 || m_bufferEnd != 0) {
        m_bufferStart = m_bufferEnd = 0;
        emit bufferChanged();
    }
}

void MediaPlayer::onHook(const mpv_event &event)
{
    // Let go in drainEvents, after the lines queued before it.
    if (m_pendingHook)
        mpv_hook_continue(m_mpv, m_pendingHook);
    m_pendingHook = static_cast<const mpv_event_hook *>(event.data)->id;
    m_hookForRequested = isRequested(m_startedEntry);
}

void MediaPlayer::onStartFile(const mpv_event &event)
{
    m_startedEntry = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
    if (m_playRequest) {
        setPlaying(true);
        setCompleted(false);
    }
    setBuffering(true);
}

void MediaPlayer::onEndFile(const mpv_event &event)
{
    // A stream that fails to open or dies ends its file with an error
    // without always logging one isErrorLog recognises.
    // Only the file last asked for: a channel zapped past may report its
    // failure after the next one was requested.
    const auto *end = static_cast<const mpv_event_end_file *>(event.data);
    if (end->reason == MPV_END_FILE_REASON_REDIRECT && isRequested(end->playlist_entry_id) &&
        end->playlist_insert_num_entries > 0) {
        // The address held a playlist, and libmpv put its entries in
        // its place: they are the channel now. Their log lines count;
        // an entry's failed end counts only for the last one, when
        // libmpv has nothing left to try.
        m_requestedEntry = end->playlist_insert_id;
        m_requestedLastEntry = end->playlist_insert_id + end->playlist_insert_num_entries - 1;
        return;
    }
    if (end->reason == MPV_END_FILE_REASON_ERROR && m_requestedEntry >= 0 &&
        end->playlist_entry_id == m_requestedLastEntry)
        emit error(QString::fromUtf8(mpv_error_string(end->error)));
}

void MediaPlayer::onLogMessage(const mpv_event &event)
{
    const auto *log = static_cast<const mpv_event_log_message *>(event.data);
    const QString text = QString::fromUtf8(log->text);
    DebugLog::write(logPlayer(),
                    QStringLiteral("mpv [%1] %2: %3")
                        .arg(QString::fromUtf8(log->prefix), QString::fromUtf8(log->level), text.trimmed()));
    if (!m_logsCurrent) // about a file before the one last opened
        return;
    if (isErrorLog(QString::fromUtf8(log->level), QString::fromUtf8(log->prefix), text))
        emit error(text.trimmed());
    else if (qstrcmp(log->prefix, "ffmpeg/demuxer") == 0 && text.contains(QLatin1String("Failed to open segment")))
        m_segmentsFailed = true;
}

QCoro::Task<> MediaPlayer::waitTurn(quint64 ticket)
{
    while (ticket != m_serving)
        co_await m_turns.wait();
    while (!m_disposed && !m_failed && (!m_ready || m_attaching))
        co_await m_gates.wait();
}

void MediaPlayer::finishTurn()
{
    ++m_serving;
    m_turns.notifyAll();
}

// Every operation: its ticket is taken now, in request order; its steps run
// in its turn, once the gates are open, and only while there is a handle.
QCoro::Task<> MediaPlayer::inTurn(std::function<void()> steps, std::function<void()> withoutHandle)
{
    const quint64 ticket = m_nextTicket++;
    co_await waitTurn(ticket);
    if (m_mpv && !m_disposed)
        steps();
    else if (withoutHandle && !m_disposed)
        withoutHandle();
    finishTurn();
}

bool MediaPlayer::readFlag(const char *name)
{
    int flag = 0;
    if (m_mpv)
        mpv_get_property(m_mpv, name, MPV_FORMAT_FLAG, &flag);
    return flag;
}

void MediaPlayer::setFlag(const char *name, bool value)
{
    int flag = value;
    if (m_mpv)
        mpv_set_property(m_mpv, name, MPV_FORMAT_FLAG, &flag);
}

bool MediaPlayer::command(const char *text)
{
    if (!m_mpv)
        return false;
    const int result = mpv_command_string(m_mpv, text);
    if (result < 0)
        DebugLog::write(logPlayer(), QStringLiteral("mpv command \"%1\" failed: %2")
                                         .arg(QString::fromUtf8(text), QString::fromUtf8(mpv_error_string(result))));
    return result >= 0;
}

void MediaPlayer::stopSteps()
{
    m_segmentsFailed = false;
    m_requestedEntry = m_requestedLastEntry = -1;
    m_logsCurrent = false;
    m_playRequest = false;
    m_bufferingChange = false;
    command("stop");
    command("playlist-clear");
    command("playlist-play-index none");
    setPlaying(false);
    setCompleted(false);
    m_position = 0;
    emit positionChanged();
    setBuffering(false);
    setDisplaySize(0, 0);
    setSubtitle(0, QString());
    setSubtitle(1, QString());
    m_openedLink.clear();
    m_openedAddress.clear();
    m_openedOptions.clear();
    resetStreamState();
}

void MediaPlayer::playOrPauseSteps(std::optional<bool> pause)
{
    m_playRequest = true;
    m_bufferingChange = false;
    if (m_completed) {
        command("seek 0.0000 absolute");
        setCompleted(false);
        int64_t zero = 0;
        mpv_set_property(m_mpv, MpvProperty::PlaylistPos, MPV_FORMAT_INT64, &zero);
    }
    // play and pause name the value they want: libmpv may pause by itself
    // (at the end of a file) between their read and this write.
    if (pause)
        setFlag(MpvProperty::Pause, *pause);
    else
        command("cycle pause");
}

QCoro::Task<> MediaPlayer::open(QString link, FileOptions options, StreamAddressRules rules)
{
    return inTurn(
        [this, link, options, rules] {
            stopSteps();
            const StreamAddressVerdict verdict = StreamAddressPolicy::check(link, rules);
            if (!verdict.allowed()) {
                emit error(QStringLiteral("Refused to open the channel: ") + verdict.refusal);
                return;
            }
            setFlag(MpvProperty::Pause, true);
            if (!loadfile(verdict.address, options))
                return;
            m_openedLink = link;
            m_openedAddress = verdict.address;
            m_openedOptions = options;
            m_openedRules = rules;
            emit opened();
            m_requestedEntry = -1;
            mpv_get_property(m_mpv, MpvProperty::FirstEntryId, MPV_FORMAT_INT64, &m_requestedEntry);
            m_requestedLastEntry = m_requestedEntry;
            m_playRequest = true;
            setFlag(MpvProperty::Pause, false);
            setPlaying(true);
            int64_t zero = 0;
            mpv_set_property(m_mpv, MpvProperty::PlaylistPos, MPV_FORMAT_INT64, &zero);
        },
        [this] { emit error(QStringLiteral("libmpv could not be started")); });
}

bool MediaPlayer::loadfile(const QString &address, const FileOptions &options)
{
    const QByteArray url = address.toUtf8();
    const QByteArray perFile = loadfileOptionsArgument(options);
    QList<const char *> args{"loadfile", url.constData(), "append"};
    if (!perFile.isEmpty()) {
        if (m_loadfileTakesIndex)
            args << "-1"; // the index, which "append" does not use
        args << perFile.constData();
    }
    args << nullptr;
    const int result = mpv_command(m_mpv, args.data());
    if (result >= 0)
        return true;
    // Nothing was queued: without this the channel would stay black.
    emit error(QStringLiteral("loadfile failed: ") + QString::fromUtf8(mpv_error_string(result)));
    return false;
}

QCoro::Task<> MediaPlayer::stop()
{
    return inTurn([this] { stopSteps(); });
}

QCoro::Task<> MediaPlayer::setVolume(double volume)
{
    return inTurn([this, volume] {
        double v = volume;
        setFlag(MpvProperty::Mute, false);
        mpv_set_property(m_mpv, MpvProperty::Volume, MPV_FORMAT_DOUBLE, &v);
    });
}

QCoro::Task<> MediaPlayer::play()
{
    return inTurn([this] {
        setPlaying(true);
        if (readFlag(MpvProperty::Pause))
            playOrPauseSteps(false);
    });
}

QCoro::Task<> MediaPlayer::pause()
{
    return inTurn([this] {
        setPlaying(false);
        if (!readFlag(MpvProperty::Pause))
            playOrPauseSteps(true);
    });
}

QCoro::Task<> MediaPlayer::playOrPause()
{
    return inTurn([this] {
        setPlaying(!m_playing);
        playOrPauseSteps(std::nullopt);
    });
}

QCoro::Task<> MediaPlayer::seek(double seconds)
{
    return inTurn([this, seconds] {
        // libmpv reads a negative absolute time as counted from the end: going
        // back ten seconds near the start would jump close to the end.
        command(QStringLiteral("seek %1 absolute").arg(qMax(0.0, seconds), 0, 'f', 4).toUtf8().constData());
        setCompleted(false);
    });
}

void MediaPlayer::dispose()
{
    if (m_disposed)
        return;
    if (m_mpv) {
        setFlag(MpvProperty::Pause, true);
        for (const char *p : {MpvProperty::VideoTrack, MpvProperty::AudioTrack, MpvProperty::SubtitleTrack})
            mpv_set_property_string(m_mpv, p, "no");
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        if (m_pendingHook)
            mpv_hook_continue(m_mpv, m_pendingHook);
    }
    m_disposed = true;
    m_eventsEnded = true;
    notifyGates(); // waiting operations finish without touching the handle
    // The surface frees its render context on the render thread and then lets
    // go of its share of the handle; without a surface it goes right here.
    if (m_surface)
        m_surface->dispose();
    m_mpv = nullptr;
    m_core.reset();
}

void MediaPlayer::setPlaying(bool v)
{
    if (assignIfChanged(m_playing, v))
        emit playingChanged();
}

void MediaPlayer::setCompleted(bool v)
{
    if (assignIfChanged(m_completed, v))
        emit completedChanged();
}

void MediaPlayer::setBuffering(bool v)
{
    if (assignIfChanged(m_buffering, v))
        emit bufferingChanged();
}

void MediaPlayer::setDisplaySize(int w, int h)
{
    if (w == m_displayWidth && h == m_displayHeight)
        return;
    m_displayWidth = w;
    m_displayHeight = h;
    emit displaySizeChanged();
}

void MediaPlayer::setSubtitle(int index, const QString &text)
{
    if (assignIfChanged(m_subtitle[index], text))
        emit subtitleChanged();
}
