#pragma once
// A live HLS channel for a loopback server: one-second segments made once
// with ffmpeg (test_media.h), served through a list that slides with the
// clock as a live channel's does (no end, the newest six segments, one more
// each second).
#include "loopback_server.h"
#include "test_media.h"

#include <QElapsedTimer>
#include <QString>

class LiveHls
{
public:
    static constexpr int kListLength = 6;

    // `seconds` of segments in `dir` (seg0.ts ...): the channel goes on for
    // that long after it starts, then stops growing.
    bool prepare(const QString &dir, int seconds)
    {
        m_dir = dir;
        m_seconds = seconds;
        m_clock.start();
        return QDir().mkpath(dir) && TestMedia::ffmpeg({"-f",
                                                        "lavfi",
                                                        "-i",
                                                        "testsrc=size=160x90:rate=25",
                                                        "-f",
                                                        "lavfi",
                                                        "-i",
                                                        "sine=frequency=440",
                                                        "-t",
                                                        QString::number(seconds),
                                                        "-c:v",
                                                        "libx264",
                                                        "-preset",
                                                        "ultrafast",
                                                        "-pix_fmt",
                                                        "yuv420p",
                                                        "-g",
                                                        "25",
                                                        "-c:a",
                                                        "aac",
                                                        "-f",
                                                        "hls",
                                                        "-hls_time",
                                                        "1",
                                                        "-hls_list_size",
                                                        "0",
                                                        "-hls_segment_filename",
                                                        dir + "/seg%d.ts",
                                                        dir + "/all.m3u8"});
    }
    // Starts the channel afresh: its list begins with kListLength segments.
    void restart() { m_clock.start(); }
    // The newest segment listed now.
    int liveEdge() const { return std::min(m_seconds, int(m_clock.elapsed() / 1000) + kListLength); }

    // `name`: "live.m3u8" or "segN.ts".
    HttpResponse answer(const QByteArray &name) const
    {
        if (name == "live.m3u8") {
            const int edge = liveEdge();
            const int first = std::max(0, edge - kListLength);
            QByteArray list = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                              QByteArray::number(first) + "\n";
            for (int i = first; i < edge; ++i)
                list += "#EXTINF:1.000000,\nseg" + QByteArray::number(i) + ".ts\n";
            return HttpResponse::text(list, "application/vnd.apple.mpegurl");
        }
        if (!name.startsWith("seg") || !name.endsWith(".ts"))
            return HttpResponse::notFound();
        HttpResponse file;
        file.filePath = m_dir + '/' + QString::fromUtf8(name);
        return QFile::exists(file.filePath) ? file : HttpResponse::notFound();
    }

private:
    QString m_dir;
    int m_seconds = 0;
    QElapsedTimer m_clock;
};
