#pragma once
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSize>
#include <QString>

// Test channels made with ffmpeg, the way the tests make all their media.
// Header only, for tests and benchmarks alike.
namespace TestMedia {

// Runs ffmpeg quietly; true when it succeeded.
inline bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The picture sizes, in turn, of the stream below: different shapes, so a
// picture drawn with another size's rectangle shows.
inline const QList<QSize> &changingSizes()
{
    static const QList<QSize> sizes{{320, 180}, {240, 180}, {180, 180}, {400, 160}};
    return sizes;
}

// An HLS list in `dir` (index.m3u8) of one-second segments whose picture size
// changes at every segment (SMPTE bars, no sound), joined with
// discontinuities as in a stream that adapts its quality.
inline bool makeSizeChangingHls(const QString &dir, int seconds)
{
    if (!QDir().mkpath(dir))
        return false;
    QByteArray list = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                      "#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i < seconds; ++i) {
        const QSize size = changingSizes()[i % changingSizes().size()];
        const QString name = QStringLiteral("seg%1.ts").arg(i);
        // Each segment carries on the clock of the one before.
        if (!ffmpeg({"-f", "lavfi", "-i",
                     QStringLiteral("smptebars=size=%1x%2:rate=25").arg(size.width()).arg(size.height()), "-t",
                     "1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
                     "-output_ts_offset", QString::number(i), "-f", "mpegts", dir + "/" + name}))
            return false;
        if (i > 0)
            list += "#EXT-X-DISCONTINUITY\n";
        list += "#EXTINF:1.000,\n" + name.toUtf8() + "\n";
    }
    list += "#EXT-X-ENDLIST\n";
    QFile f(dir + "/index.m3u8");
    return f.open(QIODevice::WriteOnly) && f.write(list) == list.size();
}

} // namespace TestMedia
