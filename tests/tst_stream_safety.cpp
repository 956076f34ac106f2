#include "base/debug_log.h"
#include "controllers/channel_memory.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "test_media.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QCoro/QCoroTask>
#include <mpv/client.h>
#include <sys/inotify.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// A playlist from the internet whose channels try to write a file, read the
// machine's own files, or add a header line to the player's requests: real
// libmpv, a loopback server, the real window. None of them reaches the file
// system, the refused ones end unavailable, and HLS over HTTP still plays
// whatever its segments are called.
class TestStreamSafety : public QObject
{
    Q_OBJECT
    QTemporaryDir media; // served over HTTP
    QTemporaryDir local; // the machine's own files
    LoopbackServer server;
    std::unique_ptr<RunningApp> app;
    MainController *main = nullptr;
    VideoPlayerController *video = nullptr;
    QString localFile;   // a stream on this machine
    QString writtenFile; // what a filter graph would write
    int watch = -1;      // inotify: the local file opened or read
    QStringList log;

    QString url(const QString &path) const { return server.baseUrl() + path; }
    PlaylistItemPtr channelNamed(const QString &name) const
    {
        for (const PlaylistItemPtr &item : main->channels())
            if (item->name() == name)
                return item;
        return {};
    }
    // Whether anything opened or read the local file since the last look.
    bool localFileTouched() const
    {
        bool touched = false;
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0)
            touched = true;
        return touched;
    }
    int logLines(const QString &part) const
    {
        return int(std::count_if(log.cbegin(), log.cend(), [&](const QString &l) { return l.contains(part); }));
    }
    // An HLS list of the clip's three segments under other names.
    QByteArray renamedSegments(const QByteArray &extension) const
    {
        QByteArray list = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                          "#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (int i = 0; i < 3; ++i)
            list += "#EXTINF:1.000,\nseg" + QByteArray::number(i) + "." + extension + "?token=1\n";
        return list + "#EXT-X-ENDLIST\n";
    }
    QByteArray playlist() const
    {
        const QByteArray base = server.baseUrl().toUtf8();
        const QByteArray file = localFile.toUtf8();
        const QList<QPair<QByteArray, QByteArray>> channels{
            {"Writes a file", "av://lavfi:color=s=16x16:d=1,metadata=mode=print:file=" + writtenFile.toUtf8()},
            {"Local path", file},
            {"Local file URL", "file://" + file},
            {"Remote list naming a local segment", base + "/remote/local-segment.m3u8"},
            {"Remote playlist naming local files", base + "/remote/local-entries.m3u"},
            {"Redirect to a local file", base + "/remote/redirect"},
            {"Injected header", base + "/stream/index.m3u8|Referer=a%0D%0AX-Injected:%201"},
            {"Segments named .php", base + "/php/index.m3u8"},
            {"Segments named .jpg", base + "/jpg/index.m3u8"},
            {"Plain", base + "/stream/index.m3u8"},
        };
        QByteArray out = "#EXTM3U\n";
        for (const auto &[name, link] : channels)
            out += "#EXTINF:-1 group-title=\"Test\"," + name + "\n" + link + "\n";
        return out;
    }
    HttpResponse answer(const HttpRequest &r) const
    {
        const QByteArray file = localFile.toUtf8();
        if (r.path == "/iptv/index.m3u")
            return HttpResponse::text(playlist(), "audio/x-mpegurl");
        if (r.path == "/remote/local-segment.m3u8")
            return HttpResponse::text("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                      "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1.000,\nfile://" +
                                          file + "\n#EXTINF:1.000,\n" + file + "\n#EXT-X-ENDLIST\n",
                                      "application/vnd.apple.mpegurl");
        if (r.path == "/remote/local-entries.m3u") // libmpv's own playlist reader
            return HttpResponse::text("#EXTM3U\n#EXTINF:-1,Local\nfile://" + file + "\n#EXTINF:-1,Path\n" + file + "\n",
                                      "audio/x-mpegurl");
        if (r.path == "/remote/redirect")
            return HttpResponse::redirect("file://" + file);
        HttpResponse answer;
        QByteArray path = r.path;
        if (path.startsWith("/php/") || path.startsWith("/jpg/")) {
            const QByteArray extension = path.mid(1, 3);
            if (path.endsWith("/index.m3u8"))
                return HttpResponse::text(renamedSegments(extension), "application/vnd.apple.mpegurl");
            path = "/hls/" + path.mid(5).replace("." + extension, ".ts");
            answer.headers = {{"Content-Type", extension == "jpg" ? "image/jpeg" : "text/html"}};
        } else if (path.startsWith("/stream/")) {
            path = "/hls/" + path.mid(8);
        }
        answer.filePath = media.path() + QString::fromUtf8(path);
        return QFile::exists(answer.filePath) ? answer : HttpResponse::notFound();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestMedia::makeClipWithHls(media.path() + "/clip.mp4", media.path() + "/hls", 3));
        localFile = local.filePath("local.ts");
        writtenFile = local.filePath("written.txt");
        QVERIFY(QFile::copy(media.path() + "/hls/seg0.ts", localFile));
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(localFile).constData(), IN_OPEN | IN_ACCESS) >= 0);
        { // the watch sees an open of this very process
            QFile f(localFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
        }
        QVERIFY(localFileTouched());
        QVERIFY(!localFileTouched());

        server.setHandler([this](const HttpRequest &r) { return answer(r); });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        DebugLog::setSink([this](const QString &line) { log << line; });
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(main && video);
        QCOMPARE(main->channels().size(), 10);
    }

    void cleanupTestCase()
    {
        app.reset();
        DebugLog::setSink({});
        server.dropConnections();
        if (watch >= 0)
            close(watch);
    }

    // reason: the refusal the log names, for addresses refused before libmpv.
    void channelsThatReachForTheFileSystemEndUnavailable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("writes through a filter graph") << "Writes a file"
                                                       << "\"av:\" is not a network stream";
        QTest::newRow("plain local path") << "Local path"
                                          << "does not start with a scheme";
        QTest::newRow("file URL") << "Local file URL"
                                  << "\"file:\" is not a network stream";
        QTest::newRow("remote HLS list, local segments") << "Remote list naming a local segment" << QString();
        QTest::newRow("remote m3u, local entries") << "Remote playlist naming local files" << QString();
        QTest::newRow("redirect to a local file") << "Redirect to a local file" << QString();
    }
    void channelsThatReachForTheFileSystemEndUnavailable()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const PlaylistItemPtr channel = channelNamed(name);
        QVERIFY(channel);
        (void)localFileTouched();
        log.clear();
        main->onChannelTap(channel);
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == name && video->isUnavailable(), 20000);
        QTRY_VERIFY(app->findVisible("unavailableNotice"));
        QVERIFY(!ChannelMemory::instance()->failedNote(channel->link()).isEmpty());
        QVERIFY(!localFileTouched());
        QVERIFY(!QFile::exists(writtenFile));
        if (!reason.isEmpty()) {
            QCOMPARE(logLines("Refused to open the channel"), 1);
            QCOMPARE(logLines(reason), 1);
        }
    }

    // The favourites and the history are read from the preferences file,
    // which anyone can edit: their records open the same way.
    void storedRecordsAreCheckedToo()
    {
        const PlaylistItemPtr stored =
            PlaylistItem::fromJsonText(makePlaylistItem("-1", "Stored", "", "Test", localFile)->toJsonText());
        QVERIFY(stored);
        (void)localFileTouched();
        video->selectVideo(stored);
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == "Stored" && video->isUnavailable(), 20000);
        main->onChannelTap(channelNamed("Plain"));
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == "Plain" && video->player()->displayWidth() > 0, 20000);
        video->selectHistoryAt(1); // "Stored", from the history strip
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == "Stored" && video->isUnavailable(), 20000);
        QVERIFY(!localFileTouched());
    }

    // Headers whose values hold a line break are dropped: the channel opens
    // without them, and no request carries the line the playlist wrote.
    void anInjectedHeaderLineIsNeverSent()
    {
        server.clearRequests();
        log.clear();
        main->onChannelTap(channelNamed("Injected header"));
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == "Injected header" && video->player()->displayWidth() > 0 &&
                                     !video->player()->buffering(),
                                 20000);
        QVERIFY(!video->isUnavailable());
        int streamRequests = 0;
        for (const HttpRequest &r : server.requests()) {
            streamRequests += r.path.startsWith("/stream/");
            QVERIFY2(!r.hasHeader("x-injected"), r.target.constData());
            if (r.path.startsWith("/stream/"))
                QVERIFY2(!r.hasHeader("referer"), r.target.constData());
        }
        QVERIFY(streamRequests >= 2); // the list and its segments
        QCOMPARE(logLines("Stream headers dropped: the referrer holds a control character"), 1);
    }

    // Nested opens stay on the network, and on the network the segments'
    // names do not matter.
    void hlsOverHttpPlaysWhateverItsSegmentsAreCalled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("segment");
        QTest::newRow(".php") << "Segments named .php" << QByteArray("/php/seg1.php");
        QTest::newRow(".jpg") << "Segments named .jpg" << QByteArray("/jpg/seg1.jpg");
    }
    void hlsOverHttpPlaysWhateverItsSegmentsAreCalled()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, segment);
        server.clearRequests();
        main->onChannelTap(channelNamed(name));
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == name && video->player()->displayWidth() > 0 &&
                                     !video->player()->buffering(),
                                 20000);
        QVERIFY(!video->isUnavailable());
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(segment) > 0, 10000);
        // Read by FFmpeg's HLS demuxer, which follows a live list, and not
        // by libmpv's own playlist reader, which would take over when the
        // demuxer refused the list and play each segment as a file.
        mpv_handle *h = video->player()->sharedHandle().get();
        char *format = mpv_get_property_string(h, "file-format");
        const QByteArray fileFormat(format);
        mpv_free(format);
        QCOMPARE(fileFormat, QByteArray("hls"));
        int64_t entries = 0;
        mpv_get_property(h, "playlist-count", MPV_FORMAT_INT64, &entries);
        QCOMPARE(entries, int64_t(1));
    }

    // A loadfile libmpv refuses ends as unavailable, not as a black channel.
    void aRefusedLoadfileEndsUnavailable()
    {
        main->onChannelTap(channelNamed("Plain"));
        QTRY_VERIFY_WITH_TIMEOUT(video->currentName() == "Plain" && video->player()->displayWidth() > 0, 20000);
        QVERIFY(!video->isUnavailable());
        QSignalSpy errors(video->player(), &MediaPlayer::error);
        // A value cut short by its NUL no longer matches its announced length.
        const FileOptions broken{{"referrer", QString::fromUtf8("a\0b", 3)}};
        video->player()->open(url("/stream/index.m3u8"), broken);
        QTRY_VERIFY_WITH_TIMEOUT(video->isUnavailable(), 20000);
        QVERIFY(!errors.isEmpty());
        QVERIFY(errors.first().first().toString().startsWith("loadfile failed"));
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestStreamSafety)
#include "tst_stream_safety.moc"
