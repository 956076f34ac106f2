/*
 * Clamps each request, stores it as the volume asked for, then passes it to the player. Steps, the
 * slider and the button all go through set().
 */
#include "volume_control.h"

#include "base/assign_if_changed.h"
#include "player/media_player.h"

#include <algorithm>

VolumeControl::VolumeControl(MediaPlayer *player, QObject *parent) : QObject(parent), m_player(player) {}

QCoro::Task<> VolumeControl::set(double volume)
{
    const double v = std::clamp(volume, 0.0, 100.0);
    // Stored before the wait, so a quick second step adds to the first: 90, 95, 100.
    if (assignIfChanged(m_asked, v))
        emit askedChanged();
    if (m_player)
        co_await m_player->setVolume(v);
}

void VolumeControl::step(int direction)
{
    if (direction != 0)
        set(m_asked + (direction > 0 ? kStep : -kStep));
}

void VolumeControl::slide(double volume)
{
    setMutedByButton(false);
    set(volume);
}

void VolumeControl::pressButton()
{
    if (m_mutedByButton) {
        setMutedByButton(false);
        set(m_remembered);
    } else if (m_asked != 0) {
        // Saved before set(0) overwrites it: 30 mutes to 0, the next press restores 30.
        m_remembered = m_asked;
        setMutedByButton(true);
        set(0);
    } else {
        m_remembered = 100;
        set(100);
    }
}

void VolumeControl::setMutedByButton(bool muted)
{
    if (assignIfChanged(m_mutedByButton, muted))
        emit mutedByButtonChanged();
}
