#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "player/file_options.h"

class StreamRecorder;

// Records the channel playing into the recordings folder
// (<videos>/Telvanto), apart from the picture: the recording goes on across
// zaps and pauses until it is stopped, the stream or the disk gives out, or
// the program ends; each way the file is closed and plays to its end.
class ChannelRecorder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player controller's")
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(QString channelName READ channelName NOTIFY recordingChanged FINAL)
    Q_PROPERTY(QString filePath READ filePath NOTIFY recordingChanged FINAL)
    // Why the last recording stopped by itself; empty otherwise.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged FINAL)
public:
    explicit ChannelRecorder(QObject *parent = nullptr);
    ~ChannelRecorder() override;

    static QString folder();

    // Records the stream the player opened (its address and options, and
    // libmpv's name for its format, which chooses the container) under
    // `channelName`; false when it could not start.
    bool start(const QString &channelName, const QString &address, const FileOptions &options,
               const QString &fileFormat);
    void stop();

    bool recording() const;
    QString elapsedText() const;
    QString channelName() const { return m_channelName; }
    QString filePath() const { return m_filePath; }
    QString message() const { return m_message; }

signals:
    void recordingChanged();
    void elapsedChanged();
    void messageChanged();

private:
    void setMessage(const QString &message);

    StreamRecorder *m_recorder;
    QString m_channelName;
    QString m_filePath;
    QString m_message;
    QElapsedTimer m_clock;
    QTimer m_tick;
};
