#pragma once
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <span>

class VideoPlayerController;
class WakeLock;

// The rules of one video view (the window's or the fullscreen page's): its
// keys, the wheel and drag volume steps, the double click that switches
// fullscreen, and for the window's view the display wake lock and the pause
// when the application is hidden. The view forwards its input events here;
// what concerns the window (fullscreen) comes back as signals.
class VideoInput : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("controllers/video_player_controller.h")
    Q_MOC_INCLUDE("platform/wake_lock.h")
    // What the rules act on, handed by the view.
    Q_PROPERTY(VideoPlayerController *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(WakeLock *wakeLock READ wakeLock WRITE setWakeLock NOTIFY wakeLockChanged FINAL)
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
        bool shift = false; // held with Shift (the other rows take the key with or without it)
    };
    static std::span<const KeyBinding> keyTable();
    static const KeyBinding *bindingFor(int key, int modifiers = 0); // nullptr: not ours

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

    VideoPlayerController *controller() const;
    void setController(VideoPlayerController *controller);
    WakeLock *wakeLock() const;
    void setWakeLock(WakeLock *lock);
    bool holdsWakeLock() const { return m_holdsWakeLock; }
    void setHoldsWakeLock(bool holds);
    bool lockHeld() const { return m_lockHeld; }

signals:
    void controllerChanged();
    void wakeLockChanged();
    void holdsWakeLockChanged();
    void fullscreenToggleRequested();
    void fullscreenLeaveRequested();

private:
    void perform(const KeyBinding &binding);
    void syncWakeLock();
    void applicationStateChanged();

    QPointer<VideoPlayerController> m_controller;
    QPointer<WakeLock> m_wakeLock;
    qint64 m_lastClickMs;
    double m_lastDragY = 0;
    bool m_dragging = false;
    bool m_holdsWakeLock = false;
    bool m_lockHeld = false;
};
