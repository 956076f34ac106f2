#include "video_input.h"

#include "base/assign_if_changed.h"
#include "controllers/channel_zapping.h"
#include "controllers/video_player_controller.h"
#include "platform/wake_lock.h"
#include "player/media_player.h"

#include <QDateTime>
#include <QGuiApplication>

namespace {
using A = VideoInput::Action;
// To add a key: a row here, and for a new action a case in perform().
constexpr VideoInput::KeyBinding kKeys[] = {
    {Qt::Key_MediaPlay, A::Play},
    {Qt::Key_MediaPause, A::Pause},
    {Qt::Key_MediaTogglePlayPause, A::PlayOrPause},
    {Qt::Key_Space, A::PlayOrPause},
    {Qt::Key_J, A::SeekBy, -10},
    {Qt::Key_I, A::SeekBy, +10},
    {Qt::Key_Left, A::SeekBy, -2},
    {Qt::Key_Right, A::SeekBy, +2},
    {Qt::Key_Left, A::SeekBy, -30, true},
    {Qt::Key_Right, A::SeekBy, +30, true},
    {Qt::Key_Up, A::StepVolume, +1},
    {Qt::Key_Down, A::StepVolume, -1},
    {Qt::Key_F, A::ToggleFullscreen},
    {Qt::Key_Escape, A::LeaveFullscreen},
    // Zapping: keys the playback rules above leave free.
    {Qt::Key_PageDown, A::StepChannel, +1},
    {Qt::Key_PageUp, A::StepChannel, -1},
    {Qt::Key_Backspace, A::BackToPrevious},
    {Qt::Key_M, A::ToggleMute},
};
} // namespace

std::span<const VideoInput::KeyBinding> VideoInput::keyTable() { return kKeys; }

const VideoInput::KeyBinding *VideoInput::bindingFor(int key, int modifiers)
{
    // A row for the key with Shift, when Shift is held; otherwise the plain row.
    const bool shift = modifiers & Qt::ShiftModifier;
    const KeyBinding *plain = nullptr;
    for (const KeyBinding &b : kKeys) {
        if (b.key != key)
            continue;
        if (b.shift == shift)
            return &b;
        if (!b.shift)
            plain = &b;
    }
    return plain;
}

VideoInput::VideoInput(QObject *parent) : QObject(parent), m_lastClickMs(QDateTime::currentMSecsSinceEpoch())
{
    // Only a GUI application has states (the table test runs without one).
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &VideoInput::applicationStateChanged);
}

VideoInput::~VideoInput()
{
    if (m_lockHeld && m_wakeLock)
        m_wakeLock->release();
}

VideoPlayerController *VideoInput::controller() const { return m_controller; }

WakeLock *VideoInput::wakeLock() const { return m_wakeLock; }

void VideoInput::setController(VideoPlayerController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller->player(), nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller->player(), &MediaPlayer::playingChanged, this, &VideoInput::syncWakeLock);
    syncWakeLock();
    emit controllerChanged();
}

void VideoInput::setWakeLock(WakeLock *lock)
{
    if (m_wakeLock == lock)
        return;
    if (m_lockHeld && m_wakeLock) // held on the old one: given back there
        m_wakeLock->release();
    m_lockHeld = false;
    m_wakeLock = lock;
    syncWakeLock();
    emit wakeLockChanged();
}

void VideoInput::setHoldsWakeLock(bool holds)
{
    if (!assignIfChanged(m_holdsWakeLock, holds))
        return;
    syncWakeLock();
    emit holdsWakeLockChanged();
}

void VideoInput::syncWakeLock()
{
    const bool want = m_holdsWakeLock && m_wakeLock && m_controller && m_controller->player()->playing();
    if (want == m_lockHeld)
        return;
    m_lockHeld = want;
    if (m_wakeLock)
        want ? m_wakeLock->acquire() : m_wakeLock->release();
}

void VideoInput::applicationStateChanged()
{
    // A playing channel pauses when the application is hidden; it is not
    // resumed on return. The window's view alone applies it, once.
    const Qt::ApplicationState state = qApp->applicationState();
    if (m_holdsWakeLock && m_controller && m_controller->player()->playing() &&
        (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended))
        m_controller->player()->pause();
}

bool VideoInput::keyPressed(int key, int modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const KeyBinding *binding = bindingFor(key, modifiers);
    if (!binding)
        return false;
    perform(*binding);
    return true;
}

void VideoInput::perform(const KeyBinding &binding)
{
    switch (binding.action) {
    case Action::ToggleFullscreen: emit fullscreenToggleRequested(); return;
    case Action::LeaveFullscreen: emit fullscreenLeaveRequested(); return;
    default: break;
    }
    if (!m_controller)
        return;
    MediaPlayer *p = m_controller->player();
    switch (binding.action) {
    case Action::Play: p->play(); break;
    case Action::Pause: p->pause(); break;
    case Action::PlayOrPause: p->playOrPause(); break;
    case Action::SeekBy: m_controller->timeshift()->seekBy(binding.amount); break;
    case Action::StepVolume: m_controller->volume()->step(int(binding.amount)); break;
    case Action::StepChannel: ChannelZapping::step(m_controller, int(binding.amount)); break;
    case Action::BackToPrevious: ChannelZapping::back(m_controller); break;
    case Action::ToggleMute: m_controller->volume()->pressButton(); break;
    case Action::ToggleFullscreen:
    case Action::LeaveFullscreen: break;
    }
}

void VideoInput::wheel(int angleDeltaY)
{
    if (angleDeltaY != 0 && m_controller)
        m_controller->volume()->step(angleDeltaY > 0 ? 1 : -1);
}

void VideoInput::pressed(double y)
{
    m_lastDragY = y;
    m_dragging = true;
}

int VideoInput::dragDirection(double y, int buttons)
{
    // Only movements with the button held count: the pointer's hover moves
    // (Qt Quick also sends them at a resting pointer when items change under
    // it) report no buttons and an older position.
    if (!(buttons & Qt::LeftButton)) {
        m_dragging = false;
        return 0;
    }
    if (!m_dragging) { // a press this view did not see
        m_dragging = true;
        m_lastDragY = y;
        return 0;
    }
    const double dy = y - m_lastDragY;
    m_lastDragY = y;
    return dy > 0 ? -1 : (dy < 0 ? 1 : 0); // down is quieter
}

void VideoInput::moved(double y, int buttons)
{
    const int direction = dragDirection(y, buttons);
    if (direction != 0 && m_controller)
        m_controller->volume()->step(direction);
}

bool VideoInput::isDoubleClick(qint64 nowMs)
{
    const bool dbl = nowMs - m_lastClickMs < kDoubleClickMs;
    m_lastClickMs = nowMs;
    return dbl;
}

void VideoInput::clicked()
{
    if (isDoubleClick(QDateTime::currentMSecsSinceEpoch()))
        emit fullscreenToggleRequested();
}
