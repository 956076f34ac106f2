#pragma once
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <span>

class MediaPlayer;
class VideoPlayerController;

// The volume as the user moves it. Steps count from the last volume asked
// for, not from the last one libmpv reported: a report comes a little after
// each change, and a step taken before it would be lost. The volume button's
// mute and the volume it restores live here, with the controller, because
// the controls that use them are rebuilt each time the bars appear and again
// on the fullscreen page.
class VolumeControl : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the playback controller")
    Q_PROPERTY(double asked READ asked NOTIFY askedChanged FINAL)
    Q_PROPERTY(bool mutedByButton READ mutedByButton NOTIFY mutedByButtonChanged FINAL)
public:
    static constexpr double kStep = 5;

    // Without a player the rules still hold; nothing reaches libmpv.
    VolumeControl(MediaPlayer *player, QObject *parent);

    QCoro::Task<> set(double volume);      // within 0 to 100
    Q_INVOKABLE void step(int direction);  // > 0 louder, < 0 quieter, by kStep
    Q_INVOKABLE void slide(double volume); // the slider: the button forgets its mute
    Q_INVOKABLE void pressButton();        // mute, restore, or full volume from 0

    double asked() const { return m_asked; }
    bool mutedByButton() const { return m_mutedByButton; }
    double remembered() const { return m_remembered; }

signals:
    void askedChanged();
    void mutedByButtonChanged();

private:
    void setMutedByButton(bool muted);

    QPointer<MediaPlayer> m_player;
    double m_asked = 100; // libmpv's own volume before anything is asked
    bool m_mutedByButton = false;
    double m_remembered = 0;
};

// The rules of one video view (the window's or the fullscreen page's): its
// keys, the wheel and drag volume steps, the double click that switches
// fullscreen, and for the window's view the display wake lock and the pause
// when the application is hidden. The view forwards its input events here;
// what concerns the window (fullscreen) comes back as signals.
class VideoInput : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holdsWakeLock READ holdsWakeLock WRITE setHoldsWakeLock NOTIFY holdsWakeLockChanged FINAL)
public:
    enum class Action {
        Play,
        Pause,
        PlayOrPause,
        SeekBy,
        StepVolume,
        ToggleFullscreen,
        LeaveFullscreen,
        StepChannel,    // the next (amount 1) or previous (-1) row of the sidebar's channel list
        BackToPrevious, // the channel played before this one
        ToggleMute      // as the volume button
    };
    Q_ENUM(Action)
    // One row of the key table; amount: seconds for SeekBy, direction for
    // StepVolume and StepChannel.
    struct KeyBinding
    {
        int key;
        Action action;
        double amount = 0;
    };
    static std::span<const KeyBinding> keyTable();
    static const KeyBinding *bindingFor(int key); // nullptr: not ours

    static constexpr qint64 kDoubleClickMs = 400;

    explicit VideoInput(QObject *parent = nullptr);
    ~VideoInput() override;

    // Event forwarding from the view. keyPressed answers whether the key was
    // used; a key held with Ctrl, Alt or Meta is never the video's (Ctrl+F
    // is not F).
    Q_INVOKABLE bool keyPressed(int key, int modifiers = 0);
    Q_INVOKABLE void wheel(int angleDeltaY);
    Q_INVOKABLE void pressed(double y);
    Q_INVOKABLE void moved(double y, int buttons);
    Q_INVOKABLE void clicked();

    // The rules on their own.
    bool isDoubleClick(qint64 nowMs);         // and remembers the click
    int dragDirection(double y, int buttons); // and remembers the position

    bool holdsWakeLock() const { return m_holdsWakeLock; }
    void setHoldsWakeLock(bool holds);
    bool lockHeld() const { return m_lockHeld; }

signals:
    void holdsWakeLockChanged();
    void fullscreenToggleRequested();
    void fullscreenLeaveRequested();

private:
    void perform(const KeyBinding &binding);
    void syncWakeLock();
    void applicationStateChanged();

    QPointer<VideoPlayerController> m_controller;
    qint64 m_lastClickMs;
    double m_lastDragY = 0;
    bool m_dragging = false;
    bool m_holdsWakeLock = false;
    bool m_lockHeld = false;
};
