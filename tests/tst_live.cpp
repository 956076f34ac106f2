#include "controllers/channel_recorder.h"
#include "controllers/controller_registry.h"
#include "controllers/live_timeshift.h"
#include "controllers/main_controller.h"
#include "controllers/recording_name.h"
#include "controllers/video_player_controller.h"
#include "live_hls.h"
#include "loopback_server.h"
#include "media_answers.h"
#include "player/media_player.h"
#include "test_media.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QCoro/QCoroTask>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// Live channels in the real window: pausing and rewinding in the buffer,
// the seek bar, and recording, against a live HLS channel on loopback.
class TestLive : public QObject
{
    Q_OBJECT
    QTemporaryDir media;
    LoopbackServer server;
    LiveHls liveChannel;
    std::unique_ptr<RunningApp> app;
    MainController *main = nullptr;
    VideoPlayerController *video = nullptr;

    QString url(const QString &path) const { return server.baseUrl() + path; }
    QString videosFolder() const { return media.path() + "/videos"; }
    PlaylistItemPtr channel(const QString &name, const QString &link)
    {
        return makePlaylistItem("-1", name, "", "Test", link);
    }
    MediaPlayer *player() const { return video->player(); }
    LiveTimeshift *timeshift() const { return video->timeshift(); }
    // A live channel playing, its buffer filling.
    bool playLive(const QString &name, const char *path = "/live/live.m3u8")
    {
        main->onChannelTap(channel(name, url(path)));
        return QTest::qWaitFor(
            [&] {
                return video->currentName() == name && player()->playing() && player()->live() &&
                       player()->position() > 0.5 && player()->bufferEnd() > player()->position();
            },
            20000);
    }
    QPoint videoCentre() const
    {
        QQuickItem *view = app->findVisible("videoView");
        return view ? view->mapToScene({view->width() / 2, view->height() / 2}).toPoint() : QPoint();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(app->window(), Qt::Key(k), modifiers);
    }
    // libmpv's buffer file (removed from its folder as it is made) as this
    // process holds it: its inode and size; {0, 0} when none is open.
    struct HeldFile
    {
        int fd;
        qint64 inode;
        qint64 size;
    };
    static QList<HeldFile> bufferFiles()
    {
        QList<HeldFile> out;
        const QByteArray folder = QFile::encodeName(QFileInfo(MediaPlayer::bufferFolder()).canonicalFilePath()) + '/';
        for (const QString &fd :
             QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray link = QFile::encodeName("/proc/self/fd/" + fd);
            char target[4096];
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            struct stat st
            {};
            if (n > 0 && QByteArray(target, n).startsWith(folder) && ::stat(link.constData(), &st) == 0)
                out.append({fd.toInt(), qint64(st.st_ino), qint64(st.st_size)});
        }
        return out;
    }
    static QPair<qint64, qint64> bufferFile()
    {
        const QList<HeldFile> files = bufferFiles();
        return files.isEmpty() ? QPair<qint64, qint64>{0, 0} : QPair<qint64, qint64>{files[0].inode, files[0].size};
    }
    // ffprobe's reading of a file: its duration, and whatever it complained of.
    static double probeDuration(const QString &path, QString *complaints)
    {
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
        p.waitForFinished(30000);
        *complaints = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
    }
    // Decodes the whole file; the number of pictures in it.
    static int decodedFrames(const QString &path, QString *complaints)
    {
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
        p.waitForFinished(60000);
        *complaints = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // An MPEG-TS file lists its stream twice: in its program, and alone.
        return QString::fromUtf8(p.readAllStandardOutput()).section(u'\n', 0, 0).trimmed().toInt();
    }

private slots:
    void initTestCase()
    {
        const QString dir = media.path();
        QVERIFY(liveChannel.prepare(dir + "/live", 400));
        QVERIFY(TestMedia::makeClipWithHls(dir + "/long.mp4", dir + "/hls", 30));
        // The recordings folder: the desktop's videos folder, here.
        QVERIFY(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QFile userDirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        QVERIFY(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_VIDEOS_DIR=\"" + videosFolder().toUtf8() + "\"\n");
        userDirs.close();
        server.setHandler([this, dir](const HttpRequest &r) {
            if (r.path == "/iptv/index.m3u")
                return HttpResponse::text("#EXTM3U\n#EXTINF:-1,Live\n" + url("/live/live.m3u8").toUtf8() + "\n",
                                          "audio/x-mpegurl");
            // Two channels of the same live generator.
            for (const QByteArray &prefix : {QByteArray("/live/"), QByteArray("/other/")})
                if (r.path.startsWith(prefix))
                    return liveChannel.answer(r.path.mid(prefix.size()));
            return MediaAnswers::answer(r, dir);
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        liveChannel.restart();
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(video);
        QCOMPARE(ChannelRecorder::folder(), videosFolder() + "/Telvanto");
    }

    void cleanupTestCase() { app.reset(); }

    void recordingNames_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain, HLS") << "BBC One HD"
                                    << "hls"
                                    << "BBC One HD 2026-03-01 20-15-07.ts";
        QTest::newRow("MPEG-TS") << "News"
                                 << "mpegts"
                                 << "News 2026-03-01 20-15-07.ts";
        QTest::newRow("other containers") << "Film"
                                          << "mov,mp4,m4a,3gp,3g2,mj2"
                                          << "Film 2026-03-01 20-15-07.mkv";
        QTest::newRow("a path upwards") << "../../.config/autostart/x"
                                        << "hls"
                                        << "_.._.config_autostart_x 2026-03-01 20-15-07.ts";
        QTest::newRow("separators, reserved, controls") << "A\\B:C*D?\"E<F>G|H\tI\nJ\u202eK"
                                                        << "hls"
                                                        << "A_B_C_D__E_F_G_H_I_J_K 2026-03-01 20-15-07.ts";
        QTest::newRow("hidden") << " .hidden"
                                << "hls"
                                << "hidden 2026-03-01 20-15-07.ts";
        QTest::newRow("nothing left") << "..."
                                      << "hls"
                                      << "Channel 2026-03-01 20-15-07.ts";
        QTest::newRow("long") << QString(300, QChar(0x00e9)) << "hls"
                              << QString(75, QChar(0x00e9)) + " 2026-03-01 20-15-07.ts";
    }
    void recordingNames()
    {
        QFETCH(QString, channel);
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        QTemporaryDir folder;
        const QDateTime when(QDate(2026, 3, 1), QTime(20, 15, 7));
        const QString path = RecordingName::newPath(folder.path(), channel, when, format);
        QCOMPARE(QFileInfo(path).absolutePath(), folder.path());
        QCOMPARE(QFileInfo(path).fileName(), fileName);
        // A name taken already is never overwritten.
        QFile taken(path);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        const QString second = RecordingName::newPath(folder.path(), channel, when, format);
        QVERIFY(second != path);
        QCOMPARE(QFileInfo(second).absolutePath(), folder.path());
    }

    // Paused, a live channel goes on arriving; played again, it is behind
    // live by the pause, and "Live" brings it back to the edge.
    void pauseRewindAndBackToLive()
    {
        QVERIFY(playLive("Live"));
        QVERIFY(app->showVideoBars(videoCentre()));
        QVERIFY(!app->findVisible("liveButton"));
        QVERIFY(!app->findVisible("behindLiveText"));
        QVERIFY(app->findVisible("seekBar"));

        key(Qt::Key_Space);
        QTRY_VERIFY(!player()->playing());
        const double pausedAt = player()->position();
        const double bufferedAtPause = player()->bufferEnd();
        // Received while paused: three more seconds in the buffer.
        QTRY_VERIFY_WITH_TIMEOUT(player()->bufferEnd() >= bufferedAtPause + 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(timeshift()->behindSeconds() >= 4, 15000);
        key(Qt::Key_Space);
        QTRY_VERIFY(player()->playing());
        QTRY_VERIFY(player()->position() > pausedAt + 0.5);
        // Played on from the pause point, as far behind as it was paused.
        QVERIFY2(timeshift()->behindSeconds() >= 3.5, qPrintable(QString::number(timeshift()->behindSeconds())));
        QVERIFY(app->showVideoBars(videoCentre()));
        QQuickItem *behind = app->findVisible("behindLiveText");
        QVERIFY(behind);
        app->screenshot("live-behind");
        QVERIFY2(QRegularExpression("^\u2212\\d+:\\d\\d$").match(behind->property("text").toString()).hasMatch(),
                 qPrintable(behind->property("text").toString()));

        // Back 2 s, back 30 s (to the buffer's start), then forward again.
        const double before = timeshift()->behindSeconds();
        key(Qt::Key_Left);
        QTRY_VERIFY2(timeshift()->behindSeconds() >= before + 1,
                     qPrintable(QString("%1 behind, was %2; at %3 in %4..%5")
                                    .arg(timeshift()->behindSeconds())
                                    .arg(before)
                                    .arg(player()->position())
                                    .arg(timeshift()->rangeStart())
                                    .arg(timeshift()->rangeEnd())));
        key(Qt::Key_Left, Qt::ShiftModifier);
        QTRY_VERIFY(player()->position() < timeshift()->rangeStart() + 1.5);
        QVERIFY(timeshift()->behindLive());

        QQuickItem *liveButton = app->findVisible("liveButton");
        QVERIFY(liveButton);
        RunningApp::click(liveButton);
        QTRY_VERIFY(!timeshift()->behindLive());
        QTRY_VERIFY(player()->playing());
        // At the edge the player is where an unpaused one would be: no
        // further from the buffer's end than at the start.
        QTRY_VERIFY_WITH_TIMEOUT(player()->bufferEnd() - player()->position() < 6, 10000);
        QVERIFY(app->showVideoBars(videoCentre()));
        QVERIFY(!app->findVisible("liveButton"));
        QVERIFY(!app->findVisible("behindLiveText"));

        // Forward past live goes no further than live.
        key(Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(!timeshift()->behindLive());
    }

    // Zapping leaves the buffer behind: its file is closed, the new channel
    // starts at its own live edge.
    void zappingDropsTheBuffer()
    {
        QVERIFY(playLive("Live"));
        QTRY_VERIFY(bufferFile().first != 0);
        // Held open here too, the old file keeps its inode: a new file cannot get it.
        const HeldFile old = bufferFiles().first();
        const int held = ::open(QFile::encodeName("/proc/self/fd/" + QString::number(old.fd)).constData(), O_RDONLY);
        QVERIFY(held >= 0);
        QCoro::waitFor(player()->pause());
        QTRY_VERIFY_WITH_TIMEOUT(timeshift()->behindSeconds() >= 2, 10000);
        QVERIFY(playLive("Other", "/other/live.m3u8"));
        QVERIFY(!timeshift()->behindLive());
        auto playerFiles = [&] {
            QList<qint64> inodes;
            for (const HeldFile &f : bufferFiles())
                if (f.fd != held)
                    inodes << f.inode;
            return inodes;
        };
        QTRY_VERIFY(playerFiles().size() == 1 && playerFiles().first() != old.inode);
        ::close(held);
    }

    // The buffer's file only grows while a stream is open: at its budget
    // the channel is opened afresh, and the file never gets much past it.
    void bufferKeepsItsDiskBudget()
    {
        const qint64 budget = 150 * 1024;
        const qint64 kept = player()->diskBudget();
        player()->setDiskBudget(budget);
        QSignalSpy restarted(player(), &MediaPlayer::bufferRestarted);
        QVERIFY(playLive("Live"));
        qint64 largest = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                largest = std::max(largest, bufferFile().second);
                return restarted.count() >= 2;
            },
            60000));
        player()->setDiskBudget(kept);
        QVERIFY2(largest > budget / 2, qPrintable(QString::number(largest)));
        // One segment (about 25 kB here) may arrive between two looks.
        QVERIFY2(largest <= budget + 64 * 1024, qPrintable(QString::number(largest)));
        QVERIFY(playLive("Live"));
    }

    // A stream of known length: its seek bar shows the time, and a click seeks.
    void seekBarOnAFiniteStream()
    {
        main->onChannelTap(channel("Film", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(player()->playing() && player()->duration() > 29 && player()->seekable(), 15000);
        QVERIFY(!player()->live());
        QVERIFY(app->showVideoBars(videoCentre()));
        QQuickItem *bar = app->findVisible("seekBar");
        QVERIFY(bar);
        QTRY_VERIFY(app->findVisible("timeText"));
        QVERIFY(!app->findVisible("liveButton"));

        // The time under the pointer, then a click three quarters along.
        const QPoint at = bar->mapToScene({bar->width() * 0.75, bar->height() / 2}).toPoint();
        QTest::mouseMove(app->window(), at);
        QTRY_VERIFY(app->findVisible("seekPreview"));
        QCOMPARE(app->findVisible("seekPreview")->property("text").toString(), QStringLiteral("0:22"));
        RunningApp::click(bar, {bar->width() * 0.75, bar->height() / 2});
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 20 && player()->position() < 25, 10000);
        QTRY_VERIFY(app->findVisible("timeText"));
        QVERIFY(app->findVisible("timeText")->property("text").toString().endsWith(" / 0:30"));
    }

    // A recording goes on across a zap and a pause, and stops as a file
    // that ffprobe reads whole, as long as it was recorded.
    void recordingAcrossAZap()
    {
        QVERIFY(playLive("Live News"));
        QElapsedTimer recorded;
        recorded.start();
        key(Qt::Key_R, Qt::ControlModifier);
        ChannelRecorder *recorder = video->recorder();
        QTRY_VERIFY(recorder->recording());
        QTRY_VERIFY(app->findVisible("recordingIndicator"));
        QVERIFY(app->showVideoBars(videoCentre()));
        app->screenshot("recording");
        const QString path = recorder->filePath();
        QVERIFY2(path.startsWith(ChannelRecorder::folder() + "/Live News "), qPrintable(path));
        QVERIFY(path.endsWith(".ts"));

        // Away to another channel, then paused: the recording goes on.
        QTRY_VERIFY_WITH_TIMEOUT(recorded.elapsed() > 3000, 10000);
        main->onChannelTap(channel("Film", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == "Film" && player()->playing(), 15000);
        QCoro::waitFor(player()->pause());
        QTRY_COMPARE_WITH_TIMEOUT(recorder->elapsedText(), QStringLiteral("0:08"), 15000);
        QVERIFY(recorder->recording());
        QVERIFY(app->showVideoBars(videoCentre()));
        QQuickItem *button = app->findVisible("recordButton");
        QVERIFY(button);
        RunningApp::click(button);
        const double seconds = recorded.elapsed() / 1000.0;
        QTRY_VERIFY(!recorder->recording());
        QVERIFY(!app->findVisible("recordingIndicator"));

        QString complaints;
        const double duration = probeDuration(path, &complaints);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        QVERIFY2(std::abs(duration - seconds) <= 1.0,
                 qPrintable(QString("%1 s recorded in %2 s").arg(duration).arg(seconds)));
        const int frames = decodedFrames(path, &complaints);
        QVERIFY2(frames >= int(duration * 25) - 25,
                 qPrintable(QString("%1 pictures in %2 s").arg(frames).arg(duration)));
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    }

    // A disk that fills up stops the recording with a message, and what was
    // written plays. The disk is the process's file size limit here (no
    // small file system can be mounted without root); libmpv's writer gets
    // the same error from write() (EFBIG for ENOSPC) and takes the same way.
    void fullDiskStopsTheRecording()
    {
        QCoro::waitFor(player()->stop()); // the player's buffer writes nothing meanwhile
        ChannelRecorder recorder;
        QSignalSpy stopped(&recorder, &ChannelRecorder::recordingChanged);
        const rlim_t limit = 120 * 1024;
        struct rlimit kept
        {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &kept), 0);
        const auto keptSignal = std::signal(SIGXFSZ, SIG_IGN); // write() fails instead of ending the process
        struct rlimit small = kept;
        small.rlim_cur = limit;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool started = recorder.start("Full", url("/live/live.m3u8"), {}, "hls");
        const bool ended = started && QTest::qWaitFor([&] { return !recorder.recording(); }, 30000);
        setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, keptSignal);
        QVERIFY(started);
        QVERIFY(ended);
        QVERIFY2(recorder.message().contains("disk is full"), qPrintable(recorder.message()));
        QVERIFY(QFileInfo(recorder.filePath()).size() <= qint64(limit));
        QString complaints;
        QVERIFY(decodedFrames(recorder.filePath(), &complaints) > 25);
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestLive)
#include "tst_live.moc"
