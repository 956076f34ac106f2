#include "catalogue/list_copies.h"
#include "controller_helpers.h"
#include "controllers/channel_memory.h"
#include "controllers/favorites_history.h"
#include "controllers/source_controller.h"
#include "gzip_body.h"
#include "loopback_server.h"
#include "platform/preference_store.h"
#include "platform/secret_store.h"
#include "secret_service.h"
#include "test_environment.h"
#include "xtream_standin.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>

// The user's own sources against real servers on 127.0.0.1: an M3U playlist
// by address (redirects, gzip, the source's user agent), by file, and a
// provider account (the stand-in checks every credential); a real Secret
// Service on the private bus keeps the passwords.
class TestSources : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    std::unique_ptr<SecretService> secretService;
    LoopbackServer server;
    bool flakyDown = false; // "/flaky.m3u" answers 503
    QByteArray playlistBody = "#EXTM3U\n"
                              "#EXTINF:-1 group-title=\"News\",Alpha\nhttp://127.0.0.1:9/alpha.ts\n"
                              "#EXTINF:-1 group-title=\"Sport\",Beta\nhttp://127.0.0.1:9/beta.ts\n"
                              "#EXTINF:-1 group-title=\"News\" http-user-agent=\"Own/1\",Gamma\n"
                              "http://127.0.0.1:9/gamma.ts\n";

    // A main controller, its sources and where their dialogs go.
    struct Sources
    {
        MainWithRemote main = startedMainController();
        SecretStore secrets{QStringLiteral("TelvantoSourcesTest")};
        SourceController sources{main.get(), main->prefs(), &secrets, nullptr};
        ChannelMemory memory{nullptr};
        QStringList messages;
        Sources()
        {
            QObject::connect(main.get(), &MainController::playlistKept, &memory,
                             [this](const StreamHeadersList &h, const GuideRefs &) { memory.addStreamHeaders(h); });
            auto note = [this](const QVariantMap &d) { messages << d.value("message").toString(); };
            QObject::connect(main.get(), &MainController::dialogRequested, &sources, note);
            QObject::connect(&sources, &SourceController::dialogRequested, &sources, note);
            QCoro::waitFor(sources.onInit());
        }
        // A list still loading (a removed source's place taken by "All
        // Channels") would leave its coroutines suspended for good, as at quit.
        ~Sources()
        {
            (void)QTest::qWaitFor([this] { return !main->isListLoading(); }, 15000);
        }
        Sources(const Sources &) = delete;
        Sources &operator=(const Sources &) = delete;
        QString add(const QVariantMap &form)
        {
            const QString id = sources.addSource(form);
            // Shown once its list has come (or failed): an id only then.
            if (id.isEmpty() ||
                !QTest::qWaitFor([&] { return !main->isListLoading() && main->shownSource().endsWith(id); }, 15000))
                return {};
            return id;
        }
        FileToOpen toOpen(const QString &link) const
        {
            FileToOpen file = memory.fileToOpen(link);
            sources.prepareToOpen(link, &file);
            return file;
        }
    };

    static QString userAgentOf(const FileToOpen &file)
    {
        for (const FileOption &o : file.options)
            if (o.name == "user-agent")
                return o.value;
        return {};
    }

    // Every file under the program's folders holding `needle`.
    QStringList filesHolding(const QByteArray &needle) const
    {
        QStringList found;
        QDirIterator it(env.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found << file.fileName();
        }
        return found;
    }

    static QByteArray get(const QString &address, const QByteArray &userAgent = {})
    {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(address)};
        if (!userAgent.isEmpty())
            request.setRawHeader("User-Agent", userAgent);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return reply->readAll();
    }

private slots:
    void initTestCase()
    {
        secretService = std::make_unique<SecretService>();
        if (!secretService->isRunning())
            QFAIL("gnome-keyring-daemon did not start on the private bus (scripts/install-deps.sh --test installs it)");
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == "/moved.m3u")
                return HttpResponse::redirect("/list.m3u");
            if (r.path == "/list.m3u")
                return HttpResponse::text(playlistBody, "audio/x-mpegurl");
            if (r.path == "/flaky.m3u")
                return flakyDown ? HttpResponse::text("down", "text/plain", 503)
                                 : HttpResponse::text(playlistBody, "audio/x-mpegurl");
            if (r.path == "/list.m3u.gz") // a compressed file, labelled as nothing in particular
                return HttpResponse::text(gzipped(playlistBody), "application/octet-stream");
            if (r.path == "/encoded.m3u") { // compressed on the way, and said so
                HttpResponse answer = HttpResponse::text(gzipped(playlistBody), "audio/x-mpegurl");
                answer.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
                return answer;
            }
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
    }

    void playlistByAddress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("userAgent");
        QTest::newRow("plain, no user agent") << "/list.m3u"
                                              << "";
        QTest::newRow("redirected") << "/moved.m3u"
                                    << "Box/2.0 (Linux)";
        QTest::newRow("gzip file, not said") << "/list.m3u.gz"
                                             << "Box/2.0 (Linux)";
        QTest::newRow("gzip on the way") << "/encoded.m3u"
                                         << "Other, \"quoted\"/1";
    }
    void playlistByAddress()
    {
        QFETCH(QString, path);
        QFETCH(QString, userAgent);
        Sources s;
        server.clearRequests();
        const QString id = s.add({{"kind", "m3u"}, {"location", server.baseUrl() + path}, {"userAgent", userAgent}});
        QVERIFY(!id.isEmpty());
        QCOMPARE(channelNames(s.main->channels()), (QStringList{"Alpha", "Beta", "Gamma"}));
        QVERIFY(s.main->showChannels());
        QCOMPARE(s.main->categories(), (QStringList{"News", "Sport"}));
        QCOMPARE(s.messages, QStringList());
        for (const HttpRequest &r : server.requests())
            QCOMPARE(QString::fromUtf8(r.header("User-Agent")),
                     userAgent.isEmpty() ? QString::fromUtf8(r.header("User-Agent")) : userAgent);
        QVERIFY(!userAgent.isEmpty() || !server.requests().isEmpty());
        // Its streams: the source's user agent, unless the entry names its own.
        QCOMPARE(userAgentOf(s.toOpen("http://127.0.0.1:9/alpha.ts")), userAgent);
        QCOMPARE(userAgentOf(s.toOpen("http://127.0.0.1:9/gamma.ts")), QString("Own/1"));
        QVERIFY(!s.toOpen("http://127.0.0.1:9/alpha.ts").rules.localMedia);
        // The group filter narrows the source's own list; search stays within it.
        s.main->showSourceGroup("News");
        QCOMPARE(channelNames(s.main->channels()), (QStringList{"Alpha", "Gamma"}));
        s.main->search("gam");
        QCOMPARE(channelNames(s.main->channels()), (QStringList{"Gamma"}));
        s.main->showSourceGroup("Sport");
        QCOMPARE(channelNames(s.main->channels()), (QStringList{"Beta"}));
        s.main->showWholeSource();
        QCOMPARE(s.main->channels().size(), 3);
        // The menu: five modes, the source by its name, then "Add playlist…".
        const QVariantList menu = s.sources.menu();
        QCOMPARE(menu.size(), MainController::kListModes + 2);
        QCOMPARE(menu[MainController::kListModes].toMap().value("source").toString(), id);
        QCOMPARE(s.sources.menuIndex(), MainController::kListModes);
        QVERIFY(menu.last().toMap().value("add").toBool());
        s.sources.removeSource(id);
    }

    void playlistFileMayNameLocalMedia()
    {
        QTemporaryDir dir;
        const QString media = dir.filePath("clip.ts");
        QFile list(dir.filePath("mine.m3u"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXTINF:-1 group-title=\"Home\",Clip\n" + media.toUtf8() +
                   "\n#EXTINF:-1,Web\nhttp://127.0.0.1:9/web.ts\n");
        list.close();
        Sources s;
        const QString id = s.add({{"kind", "file"}, {"location", QUrl::fromLocalFile(list.fileName()).toString()}});
        QVERIFY(!id.isEmpty());
        QCOMPARE(channelNames(s.main->channels()), (QStringList{"Clip", "Web"}));
        QCOMPARE(s.sources.sourceDetails(id).value("name").toString(), QString("mine.m3u"));
        QVERIFY(s.toOpen(media).rules.localMedia);
        QCOMPARE(StreamAddressPolicy::check(media, s.toOpen(media).rules).allowed(), true);
        // The same path from any other list stays refused.
        s.sources.removeSource(id);
        QVERIFY(!s.toOpen(media).rules.localMedia);
        QVERIFY(!StreamAddressPolicy::check(media).allowed());
        // A file that is not there is refused at once, with a reason.
        QVERIFY(s.sources.addSource({{"kind", "file"}, {"location", dir.filePath("gone.m3u")}}).isEmpty());
        QCOMPARE(s.messages.size(), 1);
    }

    void accountLiveAndPlaybackAddress()
    {
        XtreamStandin panel;
        QVERIFY(panel.start());
        const QByteArray password = "s3cr3t-\xc3\xa4&pw";
        XtreamStandin::Options options;
        options.password = password;
        panel.setOptions(options);
        QByteArray link;
        {
            Sources s;
            const QString id = s.add({{"kind", "xtream"},
                                      {"location", panel.baseUrl()},
                                      {"user", "user"},
                                      {"password", QString::fromUtf8(password)},
                                      {"userAgent", "Panel/3"}});
            QVERIFY(!id.isEmpty());
            QCOMPARE(s.messages, QStringList());
            const PlaylistItems channels = s.main->channels();
            QCOMPARE(channels.size(), options.live);
            QCOMPARE(channels.first()->name(), QString::fromUtf8(XtreamStandin::liveName(0)));
            for (const PlaylistItemPtr &item : channels)
                QVERIFY2(item->link().startsWith("xtream:" + id + "/live/"), qPrintable(item->link()));
            QCOMPARE(panel.refusedCount(), 0);
            for (const QByteArray &agent : panel.userAgents())
                QCOMPARE(agent, QByteArray("Panel/3"));
            QCOMPARE(s.sources.sourceDetails(id).value("status").toString(), QString("Active"));
            // Played: the address the server says, with the password; the
            // stand-in serves it only with the right credentials.
            link = channels.first()->link().toUtf8();
            s.main->lists()->toggleFavorite(channels.first());
            const FileToOpen file = s.toOpen(channels.first()->link());
            QVERIFY2(file.address.startsWith(panel.baseUrl() + "/live/user/"), qPrintable(file.address));
            QVERIFY(file.address.endsWith(QString::number(XtreamStandin::liveId(0)) + ".m3u8"));
            QCOMPARE(userAgentOf(file), QString("Panel/3"));
            QVERIFY(get(file.address).startsWith("stream "));
            QCOMPARE(panel.refusedCount(), 0);
            s.main->prefs()->flush();
        }
        // A later start: the password comes from the secret store, and a
        // favourite of the account plays before its list is shown.
        {
            Sources s;
            QCOMPARE(s.sources.sources().size(), 1);
            QCOMPARE(channelLinks(s.main->lists()->favorites()), QStringList{QString::fromUtf8(link)});
            const FileToOpen file = s.toOpen(QString::fromUtf8(link));
            QVERIFY2(file.address.startsWith(panel.baseUrl() + "/live/user/"), qPrintable(file.address));
            QVERIFY(get(file.address).startsWith("stream "));
            s.sources.removeSource(s.sources.sources().first().id);
            QCOMPARE(s.main->lists()->favorites().size(), 1); // removal leaves the favourites
            s.main->prefs()->flush();
        }
        // Nowhere in a file of ours: preferences, favourites, caches.
        QCOMPARE(filesHolding(password), QStringList());
        QCOMPARE(filesHolding(QUrl::toPercentEncoding(QString::fromUtf8(password))), QStringList());
    }

    void accountUnusableIsAMessage_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("expiry");
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<QString>("says");
        QTest::newRow("expired") << QByteArray("Expired") << QByteArray("\"1600000000\"") << false << "expired";
        QTest::newRow("past its date") << QByteArray("Active") << QByteArray("\"1600000000\"") << false << "expired";
        QTest::newRow("refused") << QByteArray("Active") << QByteArray("null") << true << "refused";
        QTest::newRow("banned") << QByteArray("Banned") << QByteArray("null") << false << "banned";
    }
    void accountUnusableIsAMessage()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, expiry);
        QFETCH(bool, wrongPassword);
        QFETCH(QString, says);
        XtreamStandin::Options options;
        options.status = status;
        options.expiry = expiry;
        XtreamStandin panel(options);
        QVERIFY(panel.start());
        Sources s;
        const QString id = s.add({{"kind", "xtream"},
                                  {"location", panel.baseUrl()},
                                  {"user", "user"},
                                  {"password", wrongPassword ? "wrong" : "pass"}});
        QVERIFY(!id.isEmpty());
        QCOMPARE(s.main->channels().size(), 0);
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(s.messages.first().contains(says, Qt::CaseInsensitive), qPrintable(s.messages.first()));
        QVERIFY(s.messages.first().contains(s.sources.sourceDetails(id).value("name").toString()));
        s.sources.removeSource(id);
    }

    // A playlist source keeps its last good list: a start whose server
    // fails shows it, marked offline, with no error, its streams still
    // carrying the source's user agent.
    void playlistSourceShownFromItsCopyOffline()
    {
        flakyDown = false;
        QString id;
        {
            Sources s;
            id = s.add({{"kind", "m3u"}, {"location", server.baseUrl() + "/flaky.m3u"}, {"userAgent", "UA/2"}});
            QVERIFY(!id.isEmpty());
            QCOMPARE(s.main->channels().size(), 3);
            s.main->prefs()->flush();
        } // the copy is written before the worker ends
        flakyDown = true;
        server.clearRequests();
        Sources later;
        QCoro::waitFor(later.sources.chooseSource(id));
        QTRY_VERIFY(!later.main->isListLoading());
        QCOMPARE(channelNames(later.main->channels()), (QStringList{"Alpha", "Beta", "Gamma"}));
        QTRY_VERIFY(!later.main->listStatus()->offlineNote().isEmpty());
        QCOMPARE(later.messages, QStringList());
        QCOMPARE(server.requestCount("/flaky.m3u"), 1);
        QCOMPARE(QString::fromUtf8(server.requests().constLast().header("User-Agent")), QString("UA/2"));
        QCOMPARE(userAgentOf(later.toOpen("http://127.0.0.1:9/alpha.ts")), QString("UA/2"));
        // Removed, the source leaves no list on disk (the collection's
        // playlists are not reachable here, so its copy is the only one).
        const QDir copies(ListCopies::defaultFolder());
        QCOMPARE(copies.entryList(QDir::Files).size(), 2); // the body and its description
        later.sources.removeSource(id);
        QTRY_COMPARE(copies.entryList(QDir::Files), QStringList());
    }

    void storedSourcesSurviveARestart()
    {
        QTemporaryDir dir;
        QFile list(dir.filePath("a.m3u"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n");
        list.close();
        QList<PlaylistSource> before;
        {
            Sources s;
            s.sources.addSource({{"kind", "m3u"},
                                 {"name", "Mine"},
                                 {"location", server.baseUrl() + "/list.m3u"},
                                 {"userAgent", "UA/1"}});
            s.sources.addSource({{"kind", "file"}, {"location", list.fileName()}});
            s.sources.addSource({{"kind", "xtream"},
                                 {"name", "Panel"},
                                 {"location", "http://127.0.0.1:9/"},
                                 {"user", "u"},
                                 {"password", "kept-elsewhere-91"}});
            const QString first = s.sources.sources().first().id;
            s.sources.renameSource(first, "Renamed");
            // The same address again is the same source.
            QCOMPARE(s.sources.addSource({{"kind", "m3u"}, {"location", server.baseUrl() + "/list.m3u"}}), first);
            before = s.sources.sources();
            QTRY_VERIFY(!s.main->isListLoading());
            s.main->prefs()->flush();
        }
        Sources later;
        QCOMPARE(later.sources.sources(), before);
        QCOMPARE(before.size(), 3);
        QCOMPARE(before[0].name, QString("Renamed"));
        QCOMPARE(before[2].user, QString("u"));
        QCOMPARE(filesHolding("kept-elsewhere-91"), QStringList());
        for (const PlaylistSource &s : before)
            later.sources.removeSource(s.id);
        QTRY_VERIFY(!later.main->isListLoading());
    }
};

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"
