#include "appwrite_standin.h"
#include "base/debug_log.h"
#include "controller_helpers.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"
#include "loopback_server.h"
#include "media_answers.h"
#include "platform/preference_store.h"
#include "player/media_player.h"
#include "read_only_folder.h"
#include "test_media.h"
#include "test_pictures.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>
#include <sys/socket.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// Faults of the network, the backend, the streams and the disk, one row per
// kind, in the real window: every row ends with the program alive, showing
// what it is meant to show, and the stored favourites intact. What each
// reader makes of each answer is tested beside it (tst_playlist_loader,
// tst_backend, tst_player); here, that the whole program lives through it.
class TestFaults : public QObject
{
    Q_OBJECT
    QTemporaryDir media;
    LoopbackServer server, backendServer;
    std::unique_ptr<AppwriteStandIn> backend;
    QTcpServer rawServer; // answers that stop or break inside the body
    QString playlistFault;
    QString firstLink; // the first channel's stream
    QStringList storedFavorites;

    QString url(const QString &path) const { return server.baseUrl() + path; }

    QByteArray playlist(const QString &firstLink) const
    {
        return "#EXTM3U\n#EXTINF:-1 tvg-logo=\"" + url("/logo/1.png").toUtf8() + "\" group-title=\"News\",Café\n" +
               firstLink.toUtf8() + "\n#EXTINF:-1 group-title=\"Film\",Second\n" + url("/short.mp4").toUtf8() + "\n";
    }

    HttpResponse playlistAnswer() const
    {
        const QByteArray body = playlist(firstLink);
        if (playlistFault == "stall-head") {
            HttpResponse r = HttpResponse::text(body);
            r.neverAnswer = true;
            return r;
        }
        if (playlistFault == "huge") { // 300 MB of playlist lines, written as the client reads
            HttpResponse r = HttpResponse::text(
                QByteArray("#EXTINF:-1,Filler\nhttp://127.0.0.1:9/filler\n").repeated(16384), "audio/x-mpegurl");
            r.streamedBodySize = 300ll * 1024 * 1024;
            return r;
        }
        if (playlistFault == "garbage") {
            QByteArray noise(64 * 1024, '\0');
            for (qsizetype i = 0; i < noise.size(); ++i)
                noise[i] = char(0x80 | ((i * 7919) & 0x7f)); // never valid UTF-8
            return HttpResponse::text(noise, "application/octet-stream");
        }
        return HttpResponse::text(body, "audio/x-mpegurl");
    }

    // The rows that hang a read wait 10 s for the head before giving up:
    // the backend's own limit, the playlist's doubled. The other limits
    // stay as they are, so the playlist read beside a hanging backend keeps
    // its margin on a loaded machine.
    static double readLimitScale(const QString &playlistFault) { return playlistFault == "stall-head" ? 2 : 1; }

    // A playlist answer announcing its whole length, sending half of it,
    // then resetting the connection.
    void rawAnswer(QTcpSocket *socket)
    {
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            const QByteArray body = playlist(firstLink);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
            socket->flush();
            socket->waitForBytesWritten(1000);
            const linger hard{1, 0}; // close with RST, not FIN
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
        });
    }

    static QStringList favouriteLinks(const std::optional<QStringList> &texts)
    {
        QStringList out;
        for (const QString &t : texts.value_or(QStringList{"(unreadable)"}))
            out << PlaylistItem::fromJsonText(t)->link();
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString dir = media.path();
        QVERIFY(TestMedia::makeClipWithHls(dir + "/long.mp4", dir + "/hls", 6));
        QVERIFY(TestMedia::ffmpeg({"-f", "lavfi", "-i", "smptebars=size=320x180:rate=25", "-t", "30", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", dir + "/short.mp4"}));

        server.setHandler([this, logo = TestPictures::png(Qt::darkCyan), dir](const HttpRequest &r) {
            if (r.path.startsWith("/iptv/"))
                return playlistAnswer();
            if (r.path.startsWith("/logo/"))
                return HttpResponse::text(logo, "image/png");
            return MediaAnswers::answer(r, dir);
        });
        QVERIFY(server.start());
        QVERIFY(backendServer.start());
        backend = std::make_unique<AppwriteStandIn>(&backendServer);
        backend->config = nlohmann::ordered_json{{"version", "1.0.0"}};
        backend->notices = {
            nlohmann::ordered_json{{"msg_type", "message"}, {"count", 1}, {"title", "Hello"}, {"msg", "Text"}}};
        backend->setCookies = {"session=abc; Path=/; Max-Age=3600"};
        backend->exportSettings();
        QVERIFY(rawServer.listen(QHostAddress::LocalHost));
        connect(&rawServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = rawServer.nextPendingConnection())
                rawAnswer(s);
        });

        // Two favourites stored before any fault; no row may lose them.
        PreferenceStore store;
        storedFavorites = {makePlaylistItem("-1", "Kept one", "", "G", "http://127.0.0.1:9/kept1")->toJsonText(),
                           makePlaylistItem("-1", "Kept two", "", "G", "http://127.0.0.1:9/kept2")->toJsonText()};
        store.setStringList("favorites", storedFavorites);
        store.setInteger("msgCount", 1); // the notice has been seen: it does not open by itself
        QVERIFY(store.flush());
    }

    void faultsAreSurvived_data()
    {
        QTest::addColumn<QString>("playlistFault");
        QTest::addColumn<QString>("backendFault");
        QTest::addColumn<QString>("stream");   // the first channel's stream
        QTest::addColumn<QString>("folder");   // a folder that cannot be written
        QTest::addColumn<QString>("expected"); // what the window shows at the end

        const QString ok = "/short.mp4";
        // The playlist: a failed first download leaves the splash under the error dialog.
        QTest::newRow("playlist refused") << "refused"
                                          << "" << ok << ""
                                          << "playlist error";
        QTest::newRow("playlist stalls before the head") << "stall-head"
                                                         << "" << ok << ""
                                                         << "playlist error";
        QTest::newRow("playlist reset in the body") << "reset"
                                                    << "" << ok << ""
                                                    << "playlist error";
        QTest::newRow("playlist of 300 MB") << "huge"
                                            << "" << ok << ""
                                            << "playlist error";
        QTest::newRow("playlist of binary garbage") << "garbage"
                                                    << "" << ok << ""
                                                    << "playlist error";
        // The backend: defaults, no notice, the channels as usual.
        QTest::newRow("backend 500") << ""
                                     << "500" << ok << ""
                                     << "home without backend";
        QTest::newRow("backend truncated JSON") << ""
                                                << "truncated" << ok << ""
                                                << "home without backend";
        QTest::newRow("backend 50 MB of JSON") << ""
                                               << "huge" << ok << ""
                                               << "home without backend";
        // A backend that hangs no longer keeps the splash up: past its limits, the defaults.
        QTest::newRow("backend hangs") << ""
                                       << "hang" << ok << ""
                                       << "home without backend";
        // A stream: the unavailable notice.
        QTest::newRow("stream stalls after the first segment") << ""
                                                               << ""
                                                               << "/stall/index.m3u8"
                                                               << ""
                                                               << "unavailable";
        // Folders.
        QTest::newRow("configuration folder read-only") << ""
                                                        << "" << ok << "config"
                                                        << "favourite kept in memory";
        QTest::newRow("cache folder unwritable") << ""
                                                 << "" << ok << "cache"
                                                 << "logo";
        QTest::newRow("cookie folder unwritable") << ""
                                                  << "" << ok << "cookies"
                                                  << "home";
    }
    void faultsAreSurvived()
    {
        QFETCH(QString, playlistFault);
        QFETCH(QString, backendFault);
        QFETCH(QString, stream);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        this->playlistFault = playlistFault;
        firstLink = stream == "refused" ? QString("http://127.0.0.1:9/live.m3u8") : url(stream);
        QString base = server.baseUrl();
        if (playlistFault == "refused")
            base = "http://127.0.0.1:9";
        else if (playlistFault == "reset")
            base = QStringLiteral("http://127.0.0.1:%1").arg(rawServer.serverPort());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", base.toUtf8());
        qputenv("TELVANTO_READ_LIMIT_SCALE", QByteArray::number(readLimitScale(playlistFault)));
        auto restore = qScopeGuard([this] {
            qunsetenv("TELVANTO_READ_LIMIT_SCALE");
            this->playlistFault.clear();
            backend->override.reset();
            qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        });
        if (backendFault == "500")
            backend->override = AppwriteStandIn::error(500, "general_unknown", "Server Error");
        else if (backendFault == "html")
            backend->override = HttpResponse::text("<!doctype html><title>Bad Gateway</title>", "text/html", 200);
        else if (backendFault == "truncated")
            backend->override =
                HttpResponse::text("{\"total\":1,\"documents\":[{\"$id\":\"x\",\"version\":\"1.0", "application/json");
        else if (backendFault == "hang") {
            HttpResponse r = HttpResponse::text("{\"total\":1,\"documents\":[]}", "application/json");
            r.neverAnswer = true;
            backend->override = r;
        } else if (backendFault == "huge") {
            HttpResponse r = HttpResponse::text("{\"total\":1,\"documents\":[" + QByteArray("[0,").repeated(4096),
                                                "application/json");
            r.streamedBodySize = 50ll * 1024 * 1024;
            backend->override = r;
        }

        std::unique_ptr<ReadOnlyFolder> readOnly;
        QString stand; // a file standing where a folder should be
        if (folder == "config") {
            readOnly = std::make_unique<ReadOnlyFolder>(QFileInfo(PreferenceStore::defaultFileName()).absolutePath());
            QVERIFY(readOnly->holds());
        } else if (folder == "cache") {
            stand = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        } else if (folder == "cookies") {
            stand = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/cookies";
        }
        if (!stand.isEmpty()) { // unwritable from any thread, even for root
            QDir(stand).removeRecursively();
            QDir().mkpath(QFileInfo(stand).absolutePath());
            QFile f(stand);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto unstand = qScopeGuard([stand] {
            if (!stand.isEmpty())
                QFile::remove(stand);
        });
        QStringList log;
        DebugLog::setSink([&log](const QString &line) { log << line; });
        auto restoreLog = qScopeGuard([] { DebugLog::setSink({}); });

        {
            RunningApp app;
            QVERIFY(app.window());
            auto *main = ControllerRegistry::instance().find<MainController>();
            auto *video = ControllerRegistry::instance().find<VideoPlayerController>();
            auto errorShown = [&] {
                QQuickItem *message = app.findVisible("errorMessage");
                return message &&
                       message->property("text").toString() == "An error occurred while loading the playlist.";
            };
            auto channelNames = [&] { return ::channelNames(main->channels()); };

            // While a read hangs, the window answers: it follows a resize
            // before the hang ends (at its limit, 10 s on either side).
            if (playlistFault == "stall-head" || backendFault == "hang") {
                QQuickItem *splash = app.findVisible("splash");
                QVERIFY(splash);
                const double width = app.window()->width() + 100;
                app.window()->resize(int(width), app.window()->height());
                QTRY_VERIFY(splash->width() == width || errorShown() || app.findVisible("homePage"));
                QCOMPARE(splash->width(), width);
                QVERIFY(!errorShown());
                QVERIFY(!app.findVisible("homePage"));
            }

            if (expected == "playlist error") {
                QTRY_VERIFY_WITH_TIMEOUT(errorShown(),
                                         60000); // the program's own limit is 5 s; 300 MB take a while under ASan
                QVERIFY(app.findVisible("splash"));
                QVERIFY(main->channels().isEmpty());
            } else {
                // A hanging backend holds the splash until its limit (10 s) passes.
                QTRY_VERIFY2_WITH_TIMEOUT(app.findVisible("homePage"), qPrintable(log.join('\n')),
                                          RunningApp::kStartTimeoutMs + (backendFault == "hang" ? 10000 : 0));
                QVERIFY(!errorShown());
                QCOMPARE(channelNames().size(), 2);
                QCOMPARE(channelNames().at(0), QString("Café"));
                // The backend: its notice shows a button; a failed backend leaves none.
                if (expected == "home without backend") {
                    QTest::qWait(1000); // a quiet time on purpose: no notice button comes
                    QVERIFY(!app.findVisible("noticeButton"));
                } else {
                    QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("noticeButton"), 10000);
                }
            }
            if (expected == "unavailable" || expected == "favourite kept in memory") {
                main->onChannelTap(main->channels().at(0));
                if (expected == "unavailable") {
                    // A stalled segment is tried six times, 5 s each (seg_max_retry, network-timeout).
                    QTRY_VERIFY_WITH_TIMEOUT(video->isUnavailable(), 60000);
                    QTRY_VERIFY(app.findVisible("unavailableNotice"));
                    QVERIFY(!video->player()->playing());
                } else {
                    QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 10000);
                    QVERIFY(!video->isUnavailable());
                }
            }
            if (expected == "favourite kept in memory") {
                video->toggleFavorite(); // as the heart does
                QCOMPARE(main->lists()->favorites().size(), 3);
                QTRY_VERIFY(log.join('\n').contains("Preferences not saved"));
                QCOMPARE(main->lists()->favorites().size(), 3);
                QVERIFY(video->isFavorite());
            }
            if (expected == "logo") // shown, though it cannot be kept
                QTRY_COMPARE_WITH_TIMEOUT(RunningApp::imageStatus(app.logoFor(url("/logo/1.png"))), 1, 10000);
            app.screenshot("fault-" + QString(QTest::currentDataTag()).replace(' ', '-'));
            // Reads still waiting here (the hanging backend's notice lookups)
            // end with the program; the leak checker would report any left behind.
        }
        // The program's objects are gone, with their last saves, before the folder is writable again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        readOnly.reset();
        // Nothing stored was lost.
        QCOMPARE(favouriteLinks(PreferenceStore().stringList("favorites")), favouriteLinks(storedFavorites));
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
