#include "controllers/channel_memory.h"
#include "controllers/controller_registry.h"
#include "controllers/guide_grid.h"
#include "controllers/main_controller.h"
#include "controllers/programme_guide.h"
#include "controllers/video_player_controller.h"
#include "gzip_body.h"
#include "loopback_server.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

namespace {
constexpr qint64 kHour = 3600 * 1000;
constexpr int kChannels = 6; // with a guide each; then one without
const QByteArray kEmpty = "Empty";

QByteArray xmltvTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss +0000")).toUtf8();
}
} // namespace

// The guide grid in the real window, against a playlist and its guide on a
// loopback server: each channel "cN" has hour-long programmes "cN hK", K
// hours from the one on now.
class TestGuideGrid : public QObject
{
    Q_OBJECT
    LoopbackServer server;
    std::unique_ptr<RunningApp> app;
    MainController *main = nullptr;
    GuideGrid *grid = nullptr;
    qint64 hourStart = 0; // the start of the programmes on now

    QByteArray playlist() const
    {
        const QByteArray base = server.baseUrl().toUtf8();
        QByteArray out = "#EXTM3U x-tvg-url=\"" + base + "/guide.xml.gz\"\n";
        for (int c = 0; c < kChannels; ++c) {
            // c1's server keeps a day of its programmes.
            const QByteArray archive = c == 1 ? " catchup=\"default\" catchup-days=\"1\" catchup-source=\"" + base +
                                                    "/archive/1?from={utc}&to={utcend}\""
                                              : QByteArray();
            out += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(c) + ".tv\"" + archive + " group-title=\"Test\",c" +
                   QByteArray::number(c) + "\n" + base + "/stream/" + QByteArray::number(c) + "\n";
        }
        return out + "#EXTINF:-1 tvg-id=\"nothing.tv\" group-title=\"Test\"," + kEmpty + "\n" + base + "/stream/e\n";
    }
    QByteArray guide() const
    {
        QByteArray out = "<?xml version=\"1.0\"?>\n<tv>\n";
        for (int c = 0; c < kChannels; ++c) {
            const QByteArray name = "c" + QByteArray::number(c);
            out += "<channel id=\"" + name + ".tv\"><display-name>" + name + "</display-name></channel>\n";
            for (int k = -30; k <= 30; ++k)
                out += "<programme channel=\"" + name + ".tv\" start=\"" + xmltvTime(hourStart + k * kHour) +
                       "\" stop=\"" + xmltvTime(hourStart + (k + 1) * kHour) + "\"><title>" + name + " h" +
                       QByteArray::number(k) + "</title><desc>About " + name +
                       "</desc><category>News</category><episode-num system=\"onscreen\">E" + QByteArray::number(k) +
                       "</episode-num></programme>\n";
        }
        return gzipped(out + "</tv>\n");
    }
    QQuickItem *view() const { return app->findVisible("guideGrid"); }
    void press(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(app->window(), key);
    }
    // Opens the grid with G from the channel list, at the top row and now.
    bool openAtTop()
    {
        if (!grid->isOpen()) {
            QQuickItem *list = app->findVisible("channelsView");
            if (!list)
                return false;
            list->forceActiveFocus();
            QTest::keyClick(app->window(), Qt::Key_G);
        }
        if (!QTest::qWaitFor([this] { return view() && view()->hasActiveFocus(); }, 10000))
            return false;
        press(Qt::Key_PageUp, 3);
        press(Qt::Key_Home);
        return grid->selectedRow() == 0;
    }
    QQuickItem *blockTitled(const QString &title) const
    {
        for (QQuickItem *b : app->findAll<QQuickItem>("guideBlock"))
            if (b->isVisible() && b->property("modelData").toMap().value("title").toString() == title)
                return b;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        hourStart = now - now % kHour;
        // Far from an hour's end: the programme on now stays the same while the test runs.
        if (now - hourStart > kHour - 5 * 60 * 1000 || now - hourStart < 60 * 1000)
            hourStart = now - 30 * 60 * 1000;
        server.setHandler([this](const HttpRequest &r) {
            if (r.path.endsWith(".m3u"))
                return HttpResponse::text(playlist(), "audio/x-mpegurl");
            if (r.path == "/guide.xml.gz")
                return HttpResponse::text(guide(), "application/gzip");
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        grid = GuideGrid::instance();
        QVERIFY(main && grid);
        QTRY_COMPARE_WITH_TIMEOUT(main->channels().size(), kChannels + 1, 20000);
        ProgrammeGuide *guide = ProgrammeGuide::instance();
        QTRY_VERIFY_WITH_TIMEOUT(guide->revision() > 0 && !guide->isLoading(), 20000);
    }

    // G opens the grid at now: the programme on now of the first row is
    // selected and its details shown, the "now" line in sight.
    void opensAtNow()
    {
        QVERIFY(openAtTop());
        QCOMPARE(grid->selectedTitle(), QString("c0 h0"));
        QTRY_VERIFY(app->findVisible("guideNowLine"));
        QTRY_VERIFY(blockTitled("c0 h0"));
        QTRY_VERIFY(blockTitled("c5 h1"));
        QCOMPARE(app->findVisible("guideDetailsTitle")->property("text").toString(), QString("c0 h0"));
        QCOMPARE(app->findVisible("guideDetailsDescription")->property("text").toString(), QString("About c0"));
        const QString line = app->findVisible("guideDetailsTimes")->property("text").toString();
        QVERIFY2(line.contains(grid->timeText(double(hourStart))) && line.contains("News") && line.endsWith("E0"),
                 qPrintable(line));
        // The "now" line lies on the selected block.
        QQuickItem *now = app->findVisible("guideNowLine");
        QQuickItem *block = blockTitled("c0 h0");
        const double x = now->mapToScene({}).x();
        QVERIFY(x >= block->mapToScene({}).x() && x <= block->mapToScene({block->width(), 0}).x());
        app->screenshot("guide-grid");
    }

    // Keys move between programmes; each row starts from the top row at now.
    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("right") << QList<int>{Qt::Key_Right} << 0 << "c0 h1";
        QTest::newRow("left twice") << QList<int>{Qt::Key_Left, Qt::Key_Left} << 0 << "c0 h-2";
        QTest::newRow("down keeps the time") << QList<int>{Qt::Key_Right, Qt::Key_Down, Qt::Key_Down} << 2 << "c2 h1";
        QTest::newRow("home returns to now")
            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Home} << 1 << "c1 h0";
        QTest::newRow("a row without data: nothing selected")
            << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown} << kChannels << "";
        QTest::newRow("up from it keeps the time")
            << QList<int>{Qt::Key_Right, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up}
            << kChannels - 1 << QString("c%1 h1").arg(kChannels - 1);
        QTest::newRow("up at the top stays") << QList<int>{Qt::Key_Up} << 0 << "c0 h0";
    }
    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(QString, title);
        QVERIFY(openAtTop());
        for (int k : keys)
            press(Qt::Key(k));
        QCOMPARE(grid->selectedRow(), row);
        QCOMPARE(grid->selectedTitle(), title);
        QCOMPARE(app->findVisible("guideDetailsTitle")->property("text").toString(), title);
        if (!title.isEmpty())
            QTRY_VERIFY(blockTitled(title)); // scrolled into sight
    }

    // A click on a programme on now plays its channel through the list's
    // tap; on a later one it only selects it; Enter plays the one selected.
    void clickAndEnterPlay()
    {
        QVERIFY(openAtTop());
        QStringList chosen; // the channels played, by name
        const QMetaObject::Connection watch =
            connect(main, &MainController::channelChosen, this,
                    [&chosen](const PlaylistItemPtr &item) { chosen << item->name(); });
        auto stopWatching = qScopeGuard([watch] { disconnect(watch); });
        QQuickItem *later = nullptr;
        QTRY_VERIFY((later = blockTitled("c2 h1")));
        RunningApp::click(later);
        QTRY_COMPARE(grid->selectedTitle(), QString("c2 h1"));
        QTest::qWait(200); // a quiet time on purpose: nothing is played
        QCOMPARE(chosen.size(), 0);

        RunningApp::click(blockTitled("c3 h0"));
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.last(), QString("c3"));
        QCOMPARE(grid->selectedRow(), 3);

        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_COMPARE(chosen.size(), 2);
        QCOMPARE(chosen.last(), QString("c4"));
        QVERIFY(grid->isOpen());
    }

    // A programme that has ended, on a channel whose archive still holds it,
    // is marked and plays from the archive's address for its times; the
    // title bar says what is replayed and leads back to live. Channels
    // without an archive, and programmes past its reach, are not marked.
    void pastProgrammeReplays()
    {
        const auto archived = [this](int row, qint64 start) {
            const QVariantList found = grid->blocks(row, double(start), double(start + 1));
            return !found.isEmpty() && found.first().toMap().value("archive").toBool();
        };
        QVERIFY(archived(1, hourStart - kHour));
        QVERIFY(archived(1, hourStart - 23 * kHour));
        QVERIFY(!archived(1, hourStart - 26 * kHour)); // a day back at most
        QVERIFY(!archived(1, hourStart));              // on now: plays live
        QVERIFY(!archived(0, hourStart - kHour));      // no archive

        QVERIFY(openAtTop());
        press(Qt::Key_Down);
        press(Qt::Key_Left);
        QCOMPARE(grid->selectedTitle(), QString("c1 h-1"));
        QVERIFY(grid->selectedReplayable());
        QTRY_VERIFY(app->findVisible("guideDetailsReplay"));
        QQuickItem *block = nullptr;
        QTRY_VERIFY((block = blockTitled("c1 h-1")));
        QVERIFY(block->property("modelData").toMap().value("archive").toBool());
        app->screenshot("guide-archive");

        server.clearRequests();
        press(Qt::Key_Return);
        const QByteArray query =
            "from=" + QByteArray::number((hourStart - kHour) / 1000) + "&to=" + QByteArray::number(hourStart / 1000);
        const auto replayAsked = [this, &query] {
            for (const HttpRequest &r : server.requests())
                if (r.path == "/archive/1" && r.query == query)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replayAsked(), 20000);
        auto *player = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(player);
        QTRY_COMPARE(player->replayTitle(), QString("c1 h-1"));
        QCOMPARE(player->currentName(), QString("c1"));
        // The archive has no such programme here: the replay fails, the
        // live channel is not marked as failing for it.
        QTRY_VERIFY(player->isUnavailable());
        QCOMPARE(ChannelMemory::instance()->failedNote(main->channels().at(1)->link()), QString());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!grid->isOpen());
        QTRY_VERIFY(app->findVisible("replayBar"));
        QCOMPARE(app->findVisible("replayTitle")->property("text").toString(), QString("Replay: c1 h-1"));
        app->screenshot("replaying");

        server.clearRequests();
        RunningApp::click(app->findVisible("backToLive"));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount("/stream/1") > 0, 20000);
        QCOMPARE(player->replayTitle(), QString());
        QTRY_VERIFY(!app->findVisible("replayBar"));
    }

    // Escape and G close the grid, the button opens and closes it; the
    // picture has the keys again.
    void closing()
    {
        QVERIFY(openAtTop());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!app->findVisible("guideView"));
        QVERIFY(openAtTop());
        press(Qt::Key_G);
        QTRY_VERIFY(!grid->isOpen());
        QQuickItem *button = app->findVisible("guideButton");
        QVERIFY(button);
        RunningApp::click(button);
        QTRY_VERIFY(app->findVisible("guideView"));
        RunningApp::click(button);
        QTRY_VERIFY(!app->findVisible("guideView"));
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestGuideGrid)
#include "tst_guide_grid.moc"
