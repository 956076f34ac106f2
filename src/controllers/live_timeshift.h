#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class MediaPlayer;

// The rules of seeking: in a stream of known length, and in the buffer of a
// live channel (the last 30 minutes received), where the player can fall
// behind live. Behind live is counted on a clock of its own, started where
// the viewer left the live edge (a pause, a seek back): a live channel
// played on from there stays that far behind, and "Live" seeks to where it
// would be now. The view's seek bar, keys and buttons act through here.
class LiveTimeshift : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player controller's")
    Q_PROPERTY(bool seekBarShown READ seekBarShown NOTIFY changed FINAL)
    Q_PROPERTY(bool live READ live NOTIFY changed FINAL)
    Q_PROPERTY(double rangeStart READ rangeStart NOTIFY changed FINAL)
    Q_PROPERTY(double rangeEnd READ rangeEnd NOTIFY changed FINAL)
    Q_PROPERTY(bool behindLive READ behindLive NOTIFY changed FINAL)
    Q_PROPERTY(double behindSeconds READ behindSeconds NOTIFY changed FINAL)
    Q_PROPERTY(QString behindText READ behindText NOTIFY changed FINAL)
public:
    static constexpr double kWindowSeconds = 30 * 60; // how far back a live channel can be rewound
    static constexpr double kAtLiveSeconds = 1;       // closer than this to live counts as live

    explicit LiveTimeshift(MediaPlayer *player, QObject *parent = nullptr);

    bool seekBarShown() const;
    bool live() const;
    double rangeStart() const;
    double rangeEnd() const;
    bool behindLive() const { return behindSeconds() >= kAtLiveSeconds; }
    double behindSeconds() const;
    QString behindText() const
    {
        return behindLive() ? QStringLiteral("\u2212") + timeText(behindSeconds()) : QString();
    }

    Q_INVOKABLE void seekBy(double seconds);
    Q_INVOKABLE void seekTo(double seconds);
    Q_INVOKABLE void goLive();
    // "4:05", "1:02:03": a time of the stream, or a distance from live.
    Q_INVOKABLE static QString timeText(double seconds);
    // The seek bar's text under the pointer at `seconds`: the time, or for
    // a live channel how far behind live it is.
    Q_INVOKABLE QString previewText(double seconds) const;

signals:
    void changed();

private:
    double liveEdge() const; // where the player would be had it stayed live
    void leaveLiveEdge();
    void reset();
    void onPlayingChanged();

    QPointer<MediaPlayer> m_player;
    bool m_anchored = false; // left the live edge
    double m_anchorPosition = 0;
    QElapsedTimer m_anchorClock;
    QTimer m_tick; // behind live grows while paused
};
