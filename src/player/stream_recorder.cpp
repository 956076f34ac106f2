#include "stream_recorder.h"

#include "base/debug_log.h"
#include "player/mpv_properties.h"

#include <QFile>
#include <QMetaObject>
#include <mpv/client.h>

#include "player/mpv_library.h"

namespace {
// Options before libmpv starts: nothing of the user's mpv set-up, no
// scripts, no output devices.
const char *const kOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"idle", "yes"},
    {"vo", "null"},
    {"ao", "null"},
    {"sid", "no"},
    // Packets are recorded as they are read; nothing needs decoding.
    {"vd-lavc-skipframe", "all"},
    {"network-timeout", "5"},
    // A few seconds ahead in memory, nothing kept behind.
    {"cache", "no"},
    {"demuxer-max-bytes", "8388608"},
    {"demuxer-max-back-bytes", "0"},
    {"load-unsafe-playlists", "no"},
};
} // namespace

StreamRecorder::StreamRecorder(QObject *parent) : QObject(parent) {}

StreamRecorder::~StreamRecorder() { stop(); }

bool StreamRecorder::start(const QString &address, const FileOptions &options, const QString &path)
{
    stop();
    m_writeFailed = false;
    const MpvLibrary &library = MpvLibrary::get();
    if (!library.loaded)
        return false;
    mpv_handle *h = mpv_create();
    if (!h)
        return false;
    for (const auto &o : kOptions)
        mpv_set_option_string(h, o[0], o[1]);
    // A live list starts at its newest segment: the file holds what arrives
    // from the moment recording was asked for.
    const QByteArray demuxer = QByteArray(MpvOption::NetworkOnlyDemuxer) + ",live_start_index=-1";
    mpv_set_option_string(h, "demuxer-lavf-o", demuxer.constData());
    mpv_set_option_string(h, MpvProperty::StreamRecord, QFile::encodeName(path).constData());
    if (mpv_initialize(h) < 0) {
        mpv_terminate_destroy(h);
        return false;
    }
    m_mpv = h;
    mpv_request_log_messages(m_mpv, "error");
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<StreamRecorder *>(self), &StreamRecorder::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    const QByteArray url = address.toUtf8();
    const QByteArray perFile = loadfileOptionsArgument(options);
    QList<const char *> args{"loadfile", url.constData(), "replace"};
    if (!perFile.isEmpty()) {
        if (MpvLibrary::loadfileTakesIndex(library.clientApi))
            args << "-1";
        args << perFile.constData();
    }
    args << nullptr;
    if (mpv_command(m_mpv, args.data()) < 0) {
        stop();
        return false;
    }
    DebugLog::write(logPlayer(), QStringLiteral("Recording started"));
    return true;
}

void StreamRecorder::stop()
{
    if (!m_mpv)
        return;
    mpv_handle *h = m_mpv;
    m_mpv = nullptr;
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    // Ends the stream and its demuxer, which writes the file's trailer and
    // closes it before this returns.
    mpv_terminate_destroy(h);
    DebugLog::write(logPlayer(), QStringLiteral("Recording stopped"));
}

void StreamRecorder::fail(const QString &message)
{
    stop();
    emit failed(message);
}

void StreamRecorder::drainEvents()
{
    while (m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
            const auto *log = static_cast<const mpv_event_log_message *>(event->data);
            DebugLog::write(logPlayer(),
                            QStringLiteral("recorder [%1] %2")
                                .arg(QString::fromUtf8(log->prefix), QString::fromUtf8(log->text).trimmed()));
            // libmpv's recorder goes on trying packet after packet when a
            // write fails: the first failure ends the recording.
            if (qstrcmp(log->prefix, "recorder") == 0 && !m_writeFailed) {
                m_writeFailed = true;
                return fail(tr("the disk is full or cannot be written to"));
            }
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF)
                return fail(end->reason == MPV_END_FILE_REASON_EOF ? tr("the channel ended")
                                                                   : tr("the channel stopped sending"));
        }
    }
}
