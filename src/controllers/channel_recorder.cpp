/*
 * Turns start and stop requests into one recording at a time and leaves the writing to a
 * StreamRecorder. start() prepares folder and file name, and sets the state behind the properties
 * only once the recorder has accepted. From then on m_tick announces the elapsed time each second
 * until stop(), which also serves the recorder's failure and the destructor.
 */
#include "channel_recorder.h"

#include "base/debug_log.h"
#include "controllers/live_timeshift.h"
#include "controllers/recording_name.h"
#include "player/stream_recorder.h"

#include <QDir>
#include <QStandardPaths>

ChannelRecorder::ChannelRecorder(QObject *parent) : QObject(parent), m_recorder(new StreamRecorder(this))
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ChannelRecorder::elapsedChanged);
    connect(m_recorder, &StreamRecorder::failed, this, [this](const QString &why) {
        // Set before stop(), so the reason is already there when recordingChanged arrives; stop()
        // leaves it in place.
        setMessage(tr("Recording stopped: %1").arg(why));
        stop();
    });
}

ChannelRecorder::~ChannelRecorder() { stop(); }

QString ChannelRecorder::folder()
{
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty())
        videos = QDir::homePath() + QStringLiteral("/Videos");
    return videos + QStringLiteral("/Telvanto");
}

bool ChannelRecorder::recording() const { return m_recorder->isRecording(); }

QString ChannelRecorder::elapsedText() const
{
    return recording() ? LiveTimeshift::timeText(m_clock.elapsed() / 1000.0) : QString();
}

bool ChannelRecorder::start(const QString &channelName, const QString &address, const FileOptions &options,
                            const QString &fileFormat)
{
    if (recording() || address.isEmpty())
        return false;
    setMessage(QString());
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        setMessage(tr("Recording could not start: %1 cannot be made").arg(dir));
        return false;
    }
    const QString path = RecordingName::newPath(dir, channelName, QDateTime::currentDateTime(), fileFormat);
    if (!m_recorder->start(address, options, path)) {
        setMessage(tr("Recording could not start"));
        return false;
    }
    m_channelName = channelName;
    m_filePath = path;
    m_clock.start();
    m_tick.start();
    emit recordingChanged();
    emit elapsedChanged();
    return true;
}

void ChannelRecorder::stop()
{
    // Read before the recorder is stopped. After a failure it may already be false; the channel
    // name, still set, then shows that a recording was under way, and the signals go out. A second
    // stop() finds neither and emits nothing.
    const bool was = recording();
    m_recorder->stop();
    m_tick.stop();
    if (was || !m_channelName.isEmpty()) {
        m_channelName.clear();
        emit recordingChanged();
        emit elapsedChanged();
    }
}

void ChannelRecorder::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}
