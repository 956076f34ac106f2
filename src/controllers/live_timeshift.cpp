/*
 * Turns seek requests into player seeks and works out how far a live channel plays behind live.
 * Leaving the live edge, by a pause or a seek back, sets an anchor: the position at that moment
 * and a clock started with it. The live edge, the lag and the limit for seeking forward are then
 * derived from that pair. Opening a stream, ceasing to be live, catching up or going live drops
 * the anchor.
 */
#include "live_timeshift.h"

#include "player/media_player.h"

#include <cmath>

LiveTimeshift::LiveTimeshift(MediaPlayer *player, QObject *parent) : QObject(parent), m_player(player)
{
    m_tick.setInterval(500);
    connect(&m_tick, &QTimer::timeout, this, &LiveTimeshift::changed);
    connect(player, &MediaPlayer::opened, this, &LiveTimeshift::reset);
    connect(player, &MediaPlayer::seekableChanged, this, [this] {
        if (!live())
            reset();
        emit changed();
    });
    connect(player, &MediaPlayer::durationChanged, this, &LiveTimeshift::changed);
    connect(player, &MediaPlayer::bufferChanged, this, &LiveTimeshift::changed);
    connect(player, &MediaPlayer::positionChanged, this, [this] {
        // Only while playing: just after a pause the distance is still under a second, and a
        // position report would otherwise drop the new anchor.
        if (m_anchored && liveEdge() - m_player->position() < kAtLiveSeconds && m_player->playing())
            reset(); // caught up with live
        emit changed();
    });
    connect(player, &MediaPlayer::playingChanged, this, &LiveTimeshift::onPlayingChanged);
}

bool LiveTimeshift::live() const { return m_player && m_player->live(); }

bool LiveTimeshift::seekBarShown() const
{
    if (!m_player)
        return false;
    if (live())
        return rangeEnd() - rangeStart() >= 1;
    return m_player->seekable() && m_player->duration() > 0;
}

double LiveTimeshift::rangeStart() const
{
    if (!m_player)
        return 0;
    // With a buffer from 100 to 2500 the range starts at max(100, 2500 - 1800) = 700.
    return live() ? std::max(m_player->bufferStart(), m_player->bufferEnd() - kWindowSeconds) : 0;
}

double LiveTimeshift::rangeEnd() const
{
    if (!m_player)
        return 0;
    return live() ? m_player->bufferEnd() : m_player->duration();
}

double LiveTimeshift::liveEdge() const
{
    if (!m_anchored)
        return m_player->position();
    const double clock = m_anchorPosition + m_anchorClock.elapsed() / 1000.0;
    // Live cannot be past what was received: anchored at 100, 60 seconds later the clock says 160,
    // but a buffer ending at 155 gives 155.
    return std::min(clock, std::max(m_player->bufferEnd(), m_anchorPosition));
}

double LiveTimeshift::behindSeconds() const
{
    if (!m_player || !m_anchored)
        return 0;
    return std::max(0.0, liveEdge() - m_player->position());
}

void LiveTimeshift::leaveLiveEdge()
{
    // An anchor already set stays: moving it to the current position would lose the lag built up
    // so far.
    if (m_anchored || !live())
        return;
    m_anchored = true;
    m_anchorPosition = m_player->position();
    m_anchorClock.start();
    m_tick.start();
}

void LiveTimeshift::reset()
{
    m_anchored = false;
    m_tick.stop();
    emit changed();
}

void LiveTimeshift::onPlayingChanged()
{
    // Pausing a live channel leaves the live edge; it goes on receiving.
    if (m_player && !m_player->playing() && live())
        leaveLiveEdge();
    emit changed();
}

void LiveTimeshift::seekBy(double seconds)
{
    if (m_player)
        seekTo(m_player->position() + seconds);
}

void LiveTimeshift::seekTo(double seconds)
{
    if (!m_player)
        return;
    if (!live()) {
        m_player->seek(seconds); // the player keeps it from going below 0
        return;
    }
    // Inside the buffer, and never past where live would be.
    if (!m_anchored && seconds >= m_player->position())
        return; // at live already
    // Must precede the seek, as the anchor takes the position still at the live edge.
    leaveLiveEdge();
    const double latest = m_anchored ? liveEdge() : m_player->position();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const double target = std::clamp(seconds, rangeStart(), std::max(rangeStart(), latest));
    if (m_anchored && latest - target < kAtLiveSeconds) {
        goLive();
        return;
    }
    m_player->seek(target);
    emit changed();
}

void LiveTimeshift::goLive()
{
    if (!m_player || !m_anchored)
        return;
    // Read before reset(), since without the anchor liveEdge() is just the current position.
    const double edge = liveEdge();
    reset();
    m_player->seek(edge);
    m_player->play();
}

QString LiveTimeshift::timeText(double seconds)
{
    const qint64 s = qint64(std::floor(std::max(0.0, seconds)));
    const QLatin1Char zero('0');
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
    // 3723 seconds: 1 hour, 62 % 60 = 2 minutes, 3 seconds, so "1:02:03".
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

QString LiveTimeshift::previewText(double seconds) const
{
    if (!live())
        return timeText(seconds);
    const double edge = m_anchored ? liveEdge() : (m_player ? m_player->position() : 0);
    const double behind = edge - seconds;
    return behind < kAtLiveSeconds ? tr("Live") : QStringLiteral("\u2212") + timeText(behind);
}
