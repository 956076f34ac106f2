#include "catalogue/list_copies.h"
#include "controller_helpers.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "controllers/remote_controller.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// List modes, caches, group filter and search against a loopback playlist
// server that counts requests.
class TestCatalogue : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    LoopbackServer server;
    QHash<QByteArray, int> failuresLeft;  // path -> answers still to fail
    QHash<QByteArray, int> delays;        // path -> milliseconds before the head
    QHash<QByteArray, int> statuses;      // path -> the status every answer has
    QHash<QByteArray, QByteArray> bodies; // path -> a playlist of its own
    MainController *main = nullptr;

    static QByteArray playlist(const QByteArray &tag)
    {
        return "#EXTM3U\n"
               "#EXTINF:-1 group-title=\"News\",BBC One\nhttp://s/" +
               tag +
               "/1\n"
               "#EXTINF:-1 group-title=\"music\",My bbc\nhttp://s/" +
               tag +
               "/2\n"
               "#EXTINF:-1,NoGroup\nhttp://s/" +
               tag +
               "/3\n"
               "#EXTINF:-1 group-title=\"News\",CNN " +
               tag + "\nhttp://s/" + tag +
               "/4\n"
               "#EXTINF:-1 group-title=\"news\",lower\nhttp://s/" +
               tag +
               "/5\n"
               "#EXTINF:-1 group-title=\"\xc3\x84rzte\",Umlaut\nhttp://s/" +
               tag + "/6\n";
    }

    QStringList names() const { return channelNames(main->channels()); }

    void choose(const QString &mode)
    {
        main->setSelectedMode(mode);
        QCoro::waitFor(main->loadListAsync());
    }

private slots:
    void initTestCase()
    {
        server.setHandler([this](const HttpRequest &r) {
            if (failuresLeft.value(r.path) > 0) {
                --failuresLeft[r.path];
                return HttpResponse::text("boom", "text/plain", 500);
            }
            if (statuses.contains(r.path))
                return HttpResponse::text("no", "text/plain", statuses.value(r.path));
            if (!r.path.startsWith("/iptv/"))
                return HttpResponse::notFound();
            HttpResponse ok = HttpResponse::text(bodies.value(r.path, playlist(r.path.mid(6))), "audio/x-mpegurl");
            ok.headDelayMs = delays.value(r.path);
            return ok;
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        auto *remote = ControllerRegistry::instance().put(new RemoteController(nullptr));
        main = ControllerRegistry::instance().put(new MainController(remote, nullptr));
        // Every change the list model makes in the functions below (resets,
        // removed rows) is checked against the model rules as it happens.
        new QAbstractItemModelTester(main->channelsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     this);
        QTRY_VERIFY_WITH_TIMEOUT(!main->isLoading(), 10000);
        QCOMPARE(server.requestCount("/iptv/index.m3u"), 1);
    }

    // Each function starts with no list kept on disk: a fresh controller
    // would otherwise show what an earlier one kept (tst_offline_start).
    void init() { QVERIFY(QDir(ListCopies::defaultFolder()).removeRecursively()); }

    void cleanupTestCase()
    {
        ControllerRegistry::instance().clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // no loop turn follows
    }

    void startShowsAllChannels()
    {
        QCOMPARE(main->selectedMode(), QString("All Channels"));
        QVERIFY(main->showChannels());
        QCOMPARE(main->channels().size(), 6);
        QCOMPARE(main->cacheFor("All Channels").size(), 6);
        QCOMPARE(main->currentChannels().size(), 6);
    }

    // The mode is the enum; its text (the sidebar's, and the specified
    // selectedMode) and the menu's entries are made from it.
    void modeByEnumAndByText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode"); // -1: the text names no mode, nothing changes
        const QStringList texts = {"All Channels", "Categories", "Languages", "Countries", "Regions"};
        for (int i = 0; i < texts.size(); ++i)
            QTest::newRow(qPrintable(texts[i])) << texts[i] << i;
        QTest::newRow("other case") << "regions" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void modeByEnumAndByText()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        main->setListMode(MainController::ListMode::Countries);
        QSignalSpy changed(main, &MainController::listModeChanged);
        main->setSelectedMode(text);
        const auto expected = mode < 0 ? MainController::ListMode::Countries : MainController::ListMode(mode);
        QCOMPARE(main->listMode(), expected);
        QCOMPARE(main->property("listMode").value<MainController::ListMode>(), expected);
        QCOMPARE(main->selectedMode(), MainController::modeText(expected));
        QCOMPARE(changed.size(), expected == MainController::ListMode::Countries ? 0 : 1);
        const QVariantList menu = main->modeMenu();
        QCOMPARE(menu.size(), main->modes().size());
        QCOMPARE(main->modes().indexOf(main->selectedMode()), int(expected));
        for (int i = 0; i < menu.size(); ++i) {
            QCOMPARE(menu[i].toMap().value("mode").toInt(), i);
            QCOMPARE(menu[i].toMap().value("text").toString(), main->modes()[i]);
        }
        main->setListMode(MainController::ListMode::AllChannels);
    }

    void groupedModeDownloadsOnce()
    {
        choose("Categories");
        QCOMPARE(server.requestCount("/iptv/index.category.m3u"), 1);
        QVERIFY(!main->showChannels());
        // Code-unit order: the empty title first, upper case before lower case.
        QCOMPARE(main->categories(), (QStringList{"", "News", "music", "news", QString::fromUtf8("Ärzte")}));
        choose("Categories");
        main->filterChannelsByGroupTitle("News");
        QVERIFY(main->showChannels());
        QCOMPARE(names(), (QStringList{"BBC One", "CNN index.category.m3u"}));
        choose("Categories"); // the reload button: back to the group titles, from the cache
        QVERIFY(!main->showChannels());
        QCOMPARE(main->categories().size(), 5);
        QCOMPARE(server.requestCount("/iptv/index.category.m3u"), 1);
        choose("All Channels");
        QCOMPARE(server.requestCount("/iptv/index.m3u"), 1);
        QVERIFY(main->showChannels());
    }

    void failedDownloadIsTriedAgain()
    {
        failuresLeft["/iptv/index.language.m3u"] = 1;
        QSignalSpy dialogs(main, &MainController::dialogRequested);
        choose("Languages");
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0][0].toMap().value("message").toString(),
                 QString("An error occurred while loading the playlist."));
        QVERIFY(main->channels().isEmpty());
        QVERIFY(main->categories().isEmpty());
        QVERIFY(main->cacheFor("Languages").isEmpty());
        choose("Languages");
        QCOMPARE(server.requestCount("/iptv/index.language.m3u"), 2);
        QCOMPARE(main->categories().size(), 5);
        QCOMPARE(dialogs.size(), 1);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bbc") << "bbc" << QStringList{"BBC One", "My bbc"};
        QTest::newRow("one space") << " " << QStringList{"BBC One", "My bbc", "CNN index.m3u"};
        QTest::newRow("untrimmed") << "bbc " << QStringList{"BBC One"};
        QTest::newRow("empty") << "" << QStringList{"BBC One", "My bbc", "NoGroup", "CNN index.m3u", "lower", "Umlaut"};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        choose("All Channels");
        main->searchController()->setText(query);
        main->search(query);
        QCOMPARE(names(), expected);
        main->searchController()->clear(); // the listener restores the whole list
        QCOMPARE(main->channels().size(), 6);
    }

    void searchWithinGroupAndTitles()
    {
        choose("Countries");
        main->searchController()->setText("NEW");
        main->search("NEW");
        QCOMPARE(main->categories(), (QStringList{"News", "news"}));
        QCOMPARE(main->allCategories().size(), 5);
        main->search(QString::fromUtf8("ä")); // lower-casing beyond ASCII
        QCOMPARE(main->categories(), QStringList{QString::fromUtf8("Ärzte")});
        main->filterChannelsByGroupTitle("News"); // clears the box
        QVERIFY(main->searchController()->text().isEmpty());
        QCOMPARE(main->channels().size(), 2);
        main->searchController()->setText("bbc");
        main->search("bbc");
        QCOMPARE(names(), QStringList{"BBC One"});
        main->searchController()->clear();
        QCOMPARE(main->channels().size(), 2); // the group, not the playlist
    }

    void favouritesAndBack()
    {
        choose("Regions");
        main->lists()->setFavorites({main->cacheFor("All Channels").at(1)});
        main->toggleSearchMode(false);
        QVERIFY(!main->isBrowseMode());
        QVERIFY(main->showChannels());
        QCOMPARE(names(), QStringList{"My bbc"});
        QCOMPARE(main->selectedMode(), QString("Regions"));
        main->search("zzz");
        QVERIFY(main->channels().isEmpty());
        main->toggleSearchMode(true);
        QCOMPARE(main->selectedMode(), QString("All Channels"));
        QCOMPARE(main->channels().size(), 6);
        main->lists()->setFavorites({});
    }

    // A slow download for a mode the user has left fills that mode's cache and
    // changes nothing that is shown: the choice made last decides the list.
    void overlappingDownloadsShowTheLastChoice_data()
    {
        QTest::addColumn<QString>("then");      // the second choice: a mode, or "Favorites"
        QTest::addColumn<bool>("slowFails");    // the first (slow) download fails
        QTest::addColumn<QString>("shownLink"); // the last row shown afterwards
        QTest::newRow("a quicker mode") << "Regions" << false << "http://s/index.region.m3u/6";
        QTest::newRow("favourites") << "Favorites" << false << "http://s/index.m3u/2";
        QTest::newRow("the slow one fails") << "Regions" << true << "http://s/index.region.m3u/6";
    }
    void overlappingDownloadsShowTheLastChoice()
    {
        QFETCH(QString, then);
        QFETCH(bool, slowFails);
        QFETCH(QString, shownLink);
        choose("All Channels");
        // Fresh caches for the two modes come from a second controller.
        auto owned = startedMainController();
        MainController *fresh = owned.get();
        fresh->lists()->setFavorites({fresh->cacheFor("All Channels").at(1)});
        delays["/iptv/index.country.m3u"] = 1500;
        delays["/iptv/index.region.m3u"] = 200;
        failuresLeft["/iptv/index.country.m3u"] = slowFails ? 1 : 0;
        QSignalSpy dialogs(fresh, &MainController::dialogRequested);
        fresh->setSelectedMode("Countries");
        auto slow = fresh->loadListAsync();
        if (then == "Favorites") {
            fresh->toggleSearchMode(false);
        } else {
            fresh->setSelectedMode(then);
            QCoro::waitFor(fresh->loadListAsync());
        }
        QCoro::waitFor(std::move(slow));
        QCOMPARE(fresh->cacheFor("Countries").isEmpty(), slowFails);
        QVERIFY(dialogs.isEmpty()); // a failure nobody waits for any more is not reported
        QCOMPARE(fresh->channels().constLast()->link(), shownLink);
        QVERIFY(!fresh->isListLoading());
        if (then == "Favorites") {
            QVERIFY(!fresh->isBrowseMode());
            QVERIFY(fresh->showChannels());
        } else {
            QCOMPARE(fresh->selectedMode(), then);
            QVERIFY(!fresh->showChannels()); // the group titles of the mode shown
            QCOMPARE(fresh->categories().size(), 5);
        }
        fresh->lists()->setFavorites({});
        delays.clear();
        failuresLeft.clear();
    }

    // The collection no longer publishes its region playlist: a 404, and only
    // a 404, makes the regions from the country playlist.
    void regionsWithoutTheRegionPlaylist_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("regions"); // empty: the error dialog
        QTest::newRow("404") << 404
                             << QStringList{"Benelux",        "Europe",        "Europe, the Middle East and Africa",
                                            "European Union", "Nordics",       "Northern Europe",
                                            "United Nations", "Western Europe"};
        QTest::newRow("500") << 500 << QStringList{};
        QTest::newRow("403") << 403 << QStringList{};
    }
    void regionsWithoutTheRegionPlaylist()
    {
        QFETCH(int, status);
        QFETCH(QStringList, regions);
        statuses["/iptv/index.region.m3u"] = status;
        bodies["/iptv/index.country.m3u"] = "#EXTM3U\n"
                                            "#EXTINF:-1 group-title=\"Netherlands\",NPO 1\nhttp://s/npo1\n"
                                            "#EXTINF:-1 group-title=\"Belgium\",Een\nhttp://s/een\n"
                                            "#EXTINF:-1 group-title=\"Netherlands\",Een\nhttp://s/een\n"
                                            "#EXTINF:-1 group-title=\"Sweden\",SVT1\nhttp://s/svt1\n";
        auto owned = startedMainController();
        MainController *fresh = owned.get();
        QSignalSpy dialogs(fresh, &MainController::dialogRequested);
        fresh->setSelectedMode("Regions");
        QCoro::waitFor(fresh->loadListAsync());
        QCOMPARE(fresh->categories(), regions);
        QCOMPARE(dialogs.size(), regions.isEmpty() ? 1 : 0);
        if (!regions.isEmpty()) {
            QCOMPARE(fresh->cacheFor("Countries").size(), 4); // filled on the way
            fresh->filterChannelsByGroupTitle("Europe");
            QCOMPARE(channelNames(fresh->channels()),
                     (QStringList{"Een", "NPO 1", "SVT1"})); // Een once, though under two countries
        }
        statuses.clear();
        bodies.clear();
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
