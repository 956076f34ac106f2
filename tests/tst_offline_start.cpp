#include "catalogue/list_copies.h"
#include "controller_helpers.h"
#include "controllers/list_status.h"
#include "controllers/main_controller.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// Starts and choices of a list with its last good copy on disk: the copy is
// shown at once and refreshed in the background against a loopback server
// that answers conditional requests, goes down, or changes its list.
class TestOfflineStart : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    LoopbackServer server;
    enum class Serving { List, Down, Held, Stalled };
    Serving serving = Serving::List;
    int version = 1; // the list's content; its ETag

    // Six channels in two groups; version 2 renames the second, adds one
    // after the third and drops the last.
    static QByteArray playlist(int version)
    {
        QByteArray text = "#EXTM3U\n";
        auto entry = [&text](const QByteArray &group, const QByteArray &name, int id) {
            text += "#EXTINF:-1 group-title=\"" + group + "\"," + name + "\nhttp://s/" + QByteArray::number(id) + "\n";
        };
        entry("News", "One", 1);
        entry("News", version == 1 ? "Two" : "Two renamed", 2);
        entry("Music", "Three", 3);
        if (version == 2)
            entry("Music", "Three and a half", 35);
        entry("Music", "Four", 4);
        entry("News", "Five", 5);
        if (version == 1)
            entry("Music", "Six", 6);
        return text;
    }

    static QString allChannelsKey() { return MainController::originOf(MainController::ListMode::AllChannels).key; }

    // A start with what the previous one left on disk; the dialogs it asked for counted.
    struct Started
    {
        MainWithRemote controller;
        std::unique_ptr<QSignalSpy> dialogs;
        MainController *operator->() const { return controller.get(); }
    };
    static Started start()
    {
        Started started;
        started.dialogs = std::make_unique<QSignalSpy>(started.controller.get(), &MainController::dialogRequested);
        QCoro::waitFor(started.controller->onInit());
        return started;
    }
    static void waitForRefresh(const Started &s, const QString &key)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!s->listStatus()->isDownloading(key), 20000);
    }
    // A first start that keeps the copy of "All Channels" (version 1).
    void keepCopy()
    {
        serving = Serving::List;
        version = 1;
        auto first = start();
        QCOMPARE(first->channels().size(), 6);
        QTRY_VERIFY(QFile::exists(ListCopies(ListCopies::defaultFolder())
                                      .metaPath(MainController::originOf(MainController::ListMode::AllChannels).url)));
    }

private slots:
    void initTestCase()
    {
        server.setHandler([this](const HttpRequest &r) {
            HttpResponse down;
            down.dropConnection = true;
            if (serving == Serving::Down)
                return down;
            const QByteArray etag = "\"v" + QByteArray::number(version) + "\"";
            if (r.header("If-None-Match") == etag)
                return HttpResponse::text({}, "audio/x-mpegurl", 304);
            HttpResponse ok = HttpResponse::text(playlist(version), "audio/x-mpegurl");
            ok.headers.append({"ETag", etag});
            ok.held = serving == Serving::Held;
            if (serving == Serving::Stalled) {
                ok.body = QByteArray(4 << 20, '#'); // announced, never sent
                ok.stallAfterHead = true;
            }
            return ok;
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
    }

    void init() { QVERIFY(QDir(ListCopies::defaultFolder()).removeRecursively()); }

    // The start as it was, and with a copy kept by a start before it.
    void startWithAndWithoutCopy_data()
    {
        QTest::addColumn<bool>("copyKept");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<bool>("errorDialog");
        QTest::addColumn<bool>("offlineMark");
        QTest::newRow("server down, copy kept") << true << false << true << false << true;
        QTest::newRow("server down, no copy") << false << false << false << true << false;
        QTest::newRow("server up, copy kept") << true << true << true << false << false;
        QTest::newRow("server up, no copy") << false << true << true << false << false;
    }
    void startWithAndWithoutCopy()
    {
        QFETCH(bool, copyKept);
        QFETCH(bool, serverUp);
        QFETCH(bool, listShown);
        QFETCH(bool, errorDialog);
        QFETCH(bool, offlineMark);
        if (copyKept)
            keepCopy();
        serving = serverUp ? Serving::List : Serving::Down;
        auto s = start();
        waitForRefresh(s, allChannelsKey());
        QCOMPARE(channelNames(s->channels()).size(), listShown ? 6 : 0);
        QCOMPARE(s->isLoading(), !listShown); // without a list the splash stays
        QCOMPARE(s.dialogs->size(), errorDialog ? 1 : 0);
        QCOMPARE(!s->listStatus()->offlineNote().isEmpty(), offlineMark);
        if (offlineMark)
            QVERIFY(s->listStatus()->offlineNote().startsWith("offline, list from "));
    }

    // A 304 leaves the list shown as it was: the same records, no change of the model.
    void unchangedListKeepsTheCopy()
    {
        keepCopy();
        server.clearRequests();
        auto s = start();
        const PlaylistItemPtr first = s->channels().first();
        QSignalSpy resets(s->channelsModel(), &QAbstractItemModel::modelReset);
        QSignalSpy replaced(s->channelsModel(), &ChannelListModel::rowsReplaced);
        waitForRefresh(s, allChannelsKey());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().header("If-None-Match"), QByteArray("\"v1\""));
        QCOMPARE(s->channels().first().data(), first.data());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(replaced.size(), 0);
        QVERIFY(s->listStatus()->offlineNote().isEmpty());
    }

    // A newer list replaces the shown one row by row: rows that kept their
    // address keep their place, a search typed stays, and so does a group.
    void changedListReplacesInPlace_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("whole list") << "All Channels"
                                    << ""
                                    << "" << QStringList{"One", "Two", "Three", "Four", "Five", "Six"}
                                    << QStringList{"One", "Two renamed", "Three", "Three and a half", "Four", "Five"};
        QTest::newRow("searched") << "All Channels"
                                  << ""
                                  << "t" << QStringList{"Two", "Three"}
                                  << QStringList{"Two renamed", "Three", "Three and a half"};
        QTest::newRow("a group") << "Categories"
                                 << "Music"
                                 << "" << QStringList{"Three", "Four", "Six"}
                                 << QStringList{"Three", "Three and a half", "Four"};
    }
    void changedListReplacesInPlace()
    {
        QFETCH(QString, mode);
        QFETCH(QString, group);
        QFETCH(QString, query);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const MainController::ListOrigin origin = MainController::originOf(*MainController::modeFromText(mode));
        keepCopy();
        if (!group.isEmpty()) { // a copy of the grouped list too
            auto first = start();
            first->setSelectedMode(mode);
            QCoro::waitFor(first->loadListAsync());
            QTRY_VERIFY(QFile::exists(ListCopies(ListCopies::defaultFolder()).metaPath(origin.url)));
        }
        // The server holds its newer list back until the list is shown as the user left it.
        version = 2;
        serving = Serving::Held;
        auto s = start();
        new QAbstractItemModelTester(s->channelsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     s.controller.get());
        if (!group.isEmpty()) {
            s->setSelectedMode(mode);
            QCoro::waitFor(s->loadListAsync());
            s->filterChannelsByGroupTitle(group);
        }
        s->searchController()->setText(query);
        s->search(query);
        QCOMPARE(channelNames(s->channels()), before);
        const int keptRow = int(before.indexOf("Three"));
        QSignalSpy resets(s->channelsModel(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(s->channelsModel(), &QAbstractItemModel::rowsRemoved);

        QTRY_COMPARE(server.heldCount(), group.isEmpty() ? 1 : 2);
        server.answerHeld();
        waitForRefresh(s, origin.key);
        QCOMPARE(channelNames(s->channels()), after);
        QCOMPARE(resets.size(), 0);
        QVERIFY(!removed.isEmpty() || after.size() > before.size());
        QCOMPARE(channelNames(s->channels()).indexOf("Three"), keptRow); // the rows before a change stay
        QCOMPARE(s->searchController()->text(), query);
        QCOMPARE(s->listMode(), *MainController::modeFromText(mode));
        QVERIFY(s->listStatus()->offlineNote().isEmpty());
        QCOMPARE(s->cacheFor(mode).size(), 6); // the whole new list is the cache
    }

    // Offline, the list is asked for again when chosen; the mark goes once it comes.
    void offlineListRefreshedWhenChosenAgain()
    {
        keepCopy();
        serving = Serving::Down;
        auto s = start();
        waitForRefresh(s, allChannelsKey());
        QVERIFY(!s->listStatus()->offlineNote().isEmpty());
        const PlaylistItemPtr head = s->channels().first();
        QSignalSpy resets(s->channelsModel(), &QAbstractItemModel::modelReset);

        serving = Serving::List;
        version = 2;
        QCoro::waitFor(s->loadListAsync());
        resets.clear(); // the choice itself shows its cache anew
        waitForRefresh(s, allChannelsKey());
        QVERIFY(s->listStatus()->offlineNote().isEmpty());
        QCOMPARE(channelNames(s->channels()),
                 (QStringList{"One", "Two renamed", "Three", "Three and a half", "Four", "Five"}));
        QCOMPARE(resets.size(), 0);
        QVERIFY(s->channels().first().data() != head.data()); // the new records, in the row kept
    }

    // Cancel: a first download of a mode leaves the list and the mode shown
    // before, without an error dialog; a refresh of a copy leaves the copy.
    void cancel()
    {
        auto s = start(); // no copy: "All Channels" downloaded
        QCOMPARE(s->channels().size(), 6);
        serving = Serving::Stalled;
        s->setListMode(MainController::ListMode::Categories);
        QCoro::Task<> choosing = s->loadListAsync();
        QTRY_VERIFY(s->listStatus()->downloadShown()); // after half a second
        s->listStatus()->cancel();
        QCoro::waitFor(std::move(choosing));
        QVERIFY(!s->listStatus()->downloadShown());
        QCOMPARE(s->listMode(), MainController::ListMode::AllChannels);
        QCOMPARE(s->channels().size(), 6);
        QVERIFY(s->showChannels());
        QVERIFY(!s->isListLoading());
        QCOMPARE(s.dialogs->size(), 0);
        QVERIFY(s->listStatus()->offlineNote().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOfflineStart)
#include "tst_offline_start.moc"
