#pragma once
#include "player/file_options.h"

#include <QObject>
#include <QString>
#include <memory>

struct mpv_handle;

// Records one stream to a file, apart from the picture: a libmpv handle of
// its own without picture or sound output, whose demuxer writes the packets
// it receives into the file as they come (libmpv's stream recording, which
// remuxes with FFmpeg without decoding). So a recording goes on while the
// player zaps, pauses or seeks, its memory is the demuxer's few seconds
// ahead, and no other program runs. The container follows the file's
// extension.
class StreamRecorder : public QObject
{
    Q_OBJECT
public:
    explicit StreamRecorder(QObject *parent = nullptr);
    ~StreamRecorder() override; // finishes the file

    // `address` has passed the stream address policy (the player opened
    // it); `path` is a new file. False when libmpv cannot be started.
    bool start(const QString &address, const FileOptions &options, const QString &path);
    // Closes the file so that it plays from start to end.
    void stop();
    bool isRecording() const { return bool(m_mpv); }

signals:
    // The recording stopped by itself: the file could not be written (a full
    // disk) or the stream ended. What was written stays a playable file.
    void failed(const QString &message);

private:
    void drainEvents();
    void fail(const QString &message);

    mpv_handle *m_mpv = nullptr;
    bool m_writeFailed = false;
};
