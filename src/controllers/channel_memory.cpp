/*
 * Keeps what is learnt about channels under their links and turns it into options for the player
 * and entries for the menus. attach() wires in the playback controller, whose signals set the
 * failure marks, while the buffering changes of its player decide when a mark is lifted.
 * fileToOpen() combines the merged playlist headers, the headers written onto the link and the
 * tracks kept by chooseTrack(). The full link of the record is the key throughout, so storing and
 * looking up must use the same string.
 */
#include "channel_memory.h"

#include "base/debug_log.h"
#include "controllers/channel_zapping.h"
#include "controllers/video_player_controller.h"
#include "player/media_player.h"
#include "player/media_tracks.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QLocale>

ChannelMemory::ChannelMemory(QObject *parent) : QObject(parent) {}

ChannelMemory *ChannelMemory::instance()
{
    // A QPointer turns null when the application object deletes its child, so a later call does
    // not return a dangling pointer.
    static QPointer<ChannelMemory> memory;
    if (!memory)
        memory = new ChannelMemory(QCoreApplication::instance());
    return memory;
}

ChannelMemory *ChannelMemory::create(QQmlEngine *, QJSEngine *)
{
    ChannelMemory *memory = instance();
    // The object already has a C++ parent. Without this the QML engine could take it over and
    // delete it too.
    QJSEngine::setObjectOwnership(memory, QJSEngine::CppOwnership);
    return memory;
}

void ChannelMemory::attach(VideoPlayerController *controller)
{
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // Null is accepted and detaches: the menu, link and row queries then answer empty or -1.
    if (!controller)
        return;
    // A programme replayed from the archive says nothing of the live channel.
    connect(controller, &VideoPlayerController::isUnavailableChanged, this, [this] {
        // The signal carries no value, so the state is read here. Without a current item the link
        // is empty and markFailed() ignores it.
        if (m_controller && m_controller->isUnavailable() && m_controller->replayTitle().isEmpty())
            markFailed(currentLink());
    });
    // A new choice starts over: what follows concerns its file.
    connect(controller, &VideoPlayerController::currentNameChanged, this, [this] { m_starting = false; });
    // Each choice puts its channel first in the history, just before playing it.
    connect(controller, &VideoPlayerController::historyChanged, this, &ChannelMemory::playingChanged,
            Qt::QueuedConnection);
    if (MediaPlayer *player = controller->player())
        connect(player, &MediaPlayer::bufferingChanged, this, &ChannelMemory::onBufferingChanged);
}

int ChannelMemory::playingRow() const
{
    return m_controller ? ChannelZapping::shownRowOf(m_controller->mainController(), m_controller->currentItem()) : -1;
}

QString ChannelMemory::currentLink() const
{
    return m_controller && m_controller->currentItem() ? m_controller->currentItem()->link() : QString();
}

// A file buffers from its start until libmpv plays it: the end of that first
// wait, while still asked to play, is the channel playing.
void ChannelMemory::onBufferingChanged()
{
    MediaPlayer *player = m_controller ? m_controller->player() : nullptr;
    if (!player)
        return;
    // Each wait sets the flag, a stall in mid-play as well as the first one. At the end of such a
    // stall clearFailed() stays silent if there is no mark.
    if (player->buffering()) {
        m_starting = true;
        return;
    }
    // When a condition fails, for example because the player is paused, m_starting stays set, so
    // the end of a later wait can still count as the channel playing.
    if (m_starting && player->playing() && !m_controller->isUnavailable() && m_controller->replayTitle().isEmpty()) {
        m_starting = false;
        clearFailed(currentLink());
    }
}

void ChannelMemory::addStreamHeaders(const StreamHeadersList &headers) { m_streamHeaders.merge(headers); }

FileToOpen ChannelMemory::fileToOpen(const QString &link) const
{
    const PipeSplit split = splitPipeHeaders(link);
    FileOptions options;
    QString dropped;
    // Headers come from two sources, the registry under the full link and the part split off it.
    // headersToSend() settles them and reports through `dropped`, which is logged.
    const StreamHeaders headers = headersToSend(m_streamHeaders.headersFor(link), split.headers, &dropped);
    if (!dropped.isEmpty())
        DebugLog::write(logControllers(), QStringLiteral("Stream headers dropped: ") + dropped);
    if (!headers.userAgent.isEmpty())
        options << FileOption{"user-agent", headers.userAgent};
    if (!headers.referrer.isEmpty())
        options << FileOption{"referrer", headers.referrer};
    // A track never chosen holds no value and adds no option, which leaves the pick to libmpv.
    // Subtitle -1 is a value, so "off" is passed on as a choice.
    const auto choice = m_tracks.constFind(link);
    if (choice != m_tracks.cend()) {
        if (choice->audio)
            options << FileOption{MediaTracks::optionName(MediaTrack::Kind::Audio),
                                  MediaTracks::optionValue(*choice->audio)};
        if (choice->subtitle)
            options << FileOption{MediaTracks::optionName(MediaTrack::Kind::Subtitle),
                                  MediaTracks::optionValue(*choice->subtitle)};
    }
    return {split.address, options, {}};
}

QVariantList ChannelMemory::trackMenu() const
{
    MediaPlayer *player = m_controller ? m_controller->player() : nullptr;
    if (!player)
        return {};
    // Read from the player at each call, so ids and selected flags belong to the file open now.
    const QList<MediaTrack> tracks = MediaTracks::read(player->sharedHandle());
    QList<MediaTrack> audio, subtitles;
    for (const MediaTrack &t : tracks)
        (t.kind == MediaTrack::Kind::Audio ? audio : subtitles) << t;
    auto entry = [](const QString &kind, qint64 id, const QString &label, bool checked) {
        return QVariantMap{{QStringLiteral("kind"), kind},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("checked"), checked}};
    };
    QVariantList menu;
    // One audio track leaves nothing to choose and gets no section; one subtitle track does, since
    // it can be turned off. One audio and two subtitle tracks give four entries: header, Off and
    // the two tracks.
    if (audio.size() > 1) {
        menu << entry(QStringLiteral("header"), 0, tr("Audio"), false);
        for (const MediaTrack &t : audio)
            menu << entry(QStringLiteral("audio"), t.id, t.label(), t.selected);
    }
    if (!subtitles.isEmpty()) {
        menu << entry(QStringLiteral("header"), 0, tr("Subtitles"), false);
        bool any = false;
        for (const MediaTrack &t : subtitles)
            any = any || t.selected;
        menu << entry(QStringLiteral("subtitle"), -1, tr("Off"), !any);
        for (const MediaTrack &t : subtitles)
            menu << entry(QStringLiteral("subtitle"), t.id, t.label(), t.selected);
    }
    return menu;
}

void ChannelMemory::chooseTrack(const QString &kind, int id)
{
    MediaPlayer *player = m_controller ? m_controller->player() : nullptr;
    const QString link = currentLink();
    if (!player || link.isEmpty())
        return;
    const bool audio = kind == QLatin1String("audio");
    // Any other kind is ignored, among them the "header" of the menu's own title entries.
    if (!audio && kind != QLatin1String("subtitle"))
        return;
    if (audio && id < 0)
        return; // audio is never turned off from the menu
    MediaTracks::select(player->sharedHandle(), audio ? MediaTrack::Kind::Audio : MediaTrack::Kind::Subtitle, id);
    // The first choice for a link creates an entry with both values unset, so choosing audio
    // leaves the subtitle unset, and the other way round.
    TrackChoice &choice = m_tracks[link];
    (audio ? choice.audio : choice.subtitle) = id;
}

QString ChannelMemory::failedNote(const QString &link) const
{
    const auto it = m_failedAt.constFind(link);
    if (it == m_failedAt.cend())
        return QString();
    const QDateTime when = *it;
    const QString time = QLocale().toString(when.time(), QLocale::ShortFormat);
    // A bare time would read as today's, so a mark set at 23:50 shows its date as well once
    // midnight has passed.
    if (when.date() == QDate::currentDate())
        return tr("Unavailable since %1").arg(time);
    return tr("Unavailable since %1, %2").arg(QLocale().toString(when.date(), QLocale::ShortFormat), time);
}

void ChannelMemory::markFailed(const QString &link, const QDateTime &when)
{
    if (link.isEmpty())
        return;
    // A repeated failure replaces the earlier time. The signal goes out even if the count stays
    // the same, because the note has changed.
    m_failedAt.insert(link, when);
    emit failuresChanged();
}

void ChannelMemory::clearFailed(const QString &link)
{
    if (m_failedAt.remove(link))
        emit failuresChanged();
}

void ChannelMemory::clearAll()
{
    // Track choices go without a signal, as no property is built on them. The stream headers stay.
    m_tracks.clear();
    if (m_failedAt.isEmpty())
        return;
    m_failedAt.clear();
    emit failuresChanged();
}
