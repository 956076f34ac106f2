#pragma once
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

class MediaPlayer;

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
