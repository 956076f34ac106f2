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

// A clip of `seconds` at `path` (test pattern 320x180 at 25 fps, a 440 Hz
// tone; H.264 with a key frame every second, AAC) and the same clip cut into
// one-second HLS segments in `hlsDir` (index.m3u8, seg0.ts, seg1.ts, ...).
inline bool makeClipWithHls(const QString &path, const QString &hlsDir, int seconds)
{
    return ffmpeg({"-f",       "lavfi",
                   "-i",       "testsrc=size=320x180:rate=25",
                   "-f",       "lavfi",
                   "-i",       "sine=frequency=440",
                   "-t",       QString::number(seconds),
                   "-c:v",     "libx264",
                   "-preset",  "ultrafast",
                   "-pix_fmt", "yuv420p",
                   "-g",       "25",
                   "-c:a",     "aac",
                   path}) &&
           QDir().mkpath(hlsDir) &&
           ffmpeg({"-i", path, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                   "-hls_segment_filename", hlsDir + "/seg%d.ts", hlsDir + "/index.m3u8"});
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
                     QStringLiteral("smptebars=size=%1x%2:rate=25").arg(size.width()).arg(size.height()), "-t", "1",
                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-output_ts_offset",
                     QString::number(i), "-f", "mpegts", dir + "/" + name}))
            return false;
        if (i > 0)
            list += "#EXT-X-DISCONTINUITY\n";
        list += "#EXTINF:1.000,\n" + name.toUtf8() + "\n";
    }
    list += "#EXT-X-ENDLIST\n";
    QFile f(dir + "/index.m3u8");
    return f.open(QIODevice::WriteOnly) && f.write(list) == list.size();
}

// A Matroska file of `seconds` (up to an hour) with two audio tracks (eng
// "Main" at 440 Hz, fra "Commentary" at 880 Hz) and one English subtitle
// track, "Hello viewers", over all of it: a stream with tracks to choose from.
inline bool makeTrackChoiceMkv(const QString &path, int seconds)
{
    const QString srt = path + QStringLiteral(".srt");
    QFile subtitles(srt);
    if (!subtitles.open(QIODevice::WriteOnly))
        return false;
    subtitles.write(QStringLiteral("1\n00:00:00,000 --> 00:%1:%2,000\nHello viewers\n\n")
                        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                        .toUtf8());
    subtitles.close();
    const QString length = QString::number(seconds);
    const bool ok = ffmpeg({"-f",
                            "lavfi",
                            "-i",
                            "testsrc=size=320x180:rate=25",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=880",
                            "-i",
                            srt,
                            "-t",
                            length,
                            "-map",
                            "0:v",
                            "-map",
                            "1:a",
                            "-map",
                            "2:a",
                            "-map",
                            "3:s",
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
                            "-c:s",
                            "srt",
                            "-metadata:s:a:0",
                            "language=eng",
                            "-metadata:s:a:0",
                            "title=Main",
                            "-metadata:s:a:1",
                            "language=fra",
                            "-metadata:s:a:1",
                            "title=Commentary",
                            "-metadata:s:s:0",
                            "language=eng",
                            "-disposition:a:0",
                            "default",
                            "-disposition:a:1",
                            "0",
                            "-disposition:s:0",
                            "default",
                            path});
    QFile::remove(srt);
    return ok;
}

} // namespace TestMedia
