#include "controllers/channel_memory.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/programme_guide.h"
#include "controllers/video_player_controller.h"
#include "gzip_body.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "player/media_tracks.h"
#include "test_media.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

namespace {
// What the guarded streams ask of a client; the user agent has the commas,
// quotation marks and equals signs real ones have.
const QByteArray kAgent = "TelvantoTest/1.0 (X11; Linux, \"quoted\" v=2)";
const QByteArray kReferrer = "http://127.0.0.1/portal/";
} // namespace

// Channels that need their own HTTP headers, the audio and subtitle track
// menu, and the marks of channels that failed: real libmpv playing real
// streams from a loopback server, in the real window.
class TestChannelExtras : public QObject
{
    Q_OBJECT
    QTemporaryDir media;
    LoopbackServer server;
    std::unique_ptr<RunningApp> app;
    MainController *main = nullptr;
    VideoPlayerController *video = nullptr;
    bool guardOpen = false; // the guarded streams let anyone in

    QString url(const QString &path) const { return server.baseUrl() + path; }
    // Enough channels after the six above for the list to scroll.
    static QByteArray fillers(const QByteArray &base)
    {
        QByteArray out;
        for (int i = 1; i <= kFillers; ++i)
            out += "#EXTINF:-1 group-title=\"Filler\",Filler " + QByteArray::number(i) + "\n" + base + "/plain.mp4?" +
                   QByteArray::number(i) + "\n";
        return out;
    }
    static constexpr int kFillers = 30;
    // The programme guide, made when asked for (the guide test hands its
    // address to the guide as it starts): the programme on now on "Plain"
    // ends a little later, so the title bar has a boundary to pass.
    qint64 guideBoundary = 0;
    QByteArray guideAroundNow()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        guideBoundary = (now / 1000 + 25) * 1000;
        const auto xmltv = [](qint64 ms) { // written with an offset, read as the same moment
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, 3600)
                .toString(QStringLiteral("yyyyMMddHHmmss +0100"))
                .toUtf8();
        };
        const auto programme = [&](qint64 start, qint64 stop, const QByteArray &title) {
            return "<programme start=\"" + xmltv(start) + "\" stop=\"" + xmltv(stop) +
                   "\" channel=\"plain.tv\"><title>" + title + "</title></programme>\n";
        };
        const qint64 hour = 3600 * 1000;
        return gzipped("<?xml version=\"1.0\"?>\n<tv><channel id=\"plain.tv\"/>\n" +
                       programme(now - hour, guideBoundary, "Before &lt;b&gt;the&lt;/b&gt; boundary") +
                       programme(guideBoundary, guideBoundary + hour, "After the boundary") +
                       programme(guideBoundary + hour, guideBoundary + 2 * hour, "Later") + "</tv>\n");
    }
    void press(Qt::Key key)
    {
        QQuickItem *view = app->findVisible("videoView");
        QVERIFY(view);
        view->forceActiveFocus();
        QTest::keyClick(app->window(), key);
    }
    PlaylistItemPtr channelNamed(const QString &name) const
    {
        for (const PlaylistItemPtr &item : main->channels())
            if (item->name() == name)
                return item;
        return {};
    }
    // Plays and waits until the channel either shows a picture or is unavailable.
    bool playAndSettle(const PlaylistItemPtr &item)
    {
        if (!item)
            return false;
        main->onChannelTap(item);
        MediaPlayer *p = video->player();
        return QTest::qWaitFor(
            [&] {
                return video->currentName() == item->name() &&
                       ((p->playing() && p->displayWidth() > 0 && !p->buffering()) || video->isUnavailable());
            },
            15000);
    }
    bool plays() const { return video->player()->displayWidth() > 0 && !video->isUnavailable(); }
    QList<MediaTrack> tracks() const { return MediaTracks::read(video->player()->sharedHandle()); }
    static qint64 selectedId(const QList<MediaTrack> &tracks, MediaTrack::Kind kind)
    {
        for (const MediaTrack &t : tracks)
            if (t.kind == kind && t.selected)
                return t.id;
        return -1;
    }
    bool menuOpen() const
    {
        QObject *menu = app->findObject("trackMenu");
        return menu && menu->property("visible").toBool();
    }
    // Right-clicks the middle of the video; the menu's entries once it is open.
    QList<QQuickItem *> openTrackMenu()
    {
        QQuickItem *view = app->findVisible("videoView");
        if (!view || !QTest::qWaitFor([&] { return !menuOpen(); }, 3000)) // a choice closes it
            return {};
        const QPoint centre = view->mapToScene({view->width() / 2, view->height() / 2}).toPoint();
        QTest::mouseClick(app->window(), Qt::RightButton, {}, centre);
        QList<QQuickItem *> items;
        (void)QTest::qWaitFor(
            [&] { // the caller checks the entries found
                items = app->findAll<QQuickItem>("trackMenuItem");
                // Entries of an earlier opening may wait for their deletion.
                items.removeIf([](QQuickItem *i) { return !i->window() || !i->isVisible(); });
                return !items.isEmpty() && RunningApp::waitForOpenPopup(items.first(), 0);
            },
            3000);
        // Top to bottom, as shown.
        std::sort(items.begin(), items.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        return items;
    }
    QQuickItem *visibleRowNamed(const QString &name) const
    {
        for (QQuickItem *row : app->findAll<QQuickItem>("channelRow"))
            if (row->isVisible() && row->property("name").toString() == name)
                return row;
        return nullptr;
    }
    void closeMenus()
    {
        QTest::keyClick(app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!menuOpen());
    }

private slots:
    void initTestCase()
    {
        const QString dir = media.path();
        // A sound device that plays nothing: without one libmpv selects no
        // audio track, and there would be no current one to check.
        QFile alsa(dir + "/alsa.conf");
        QVERIFY(alsa.open(QIODevice::WriteOnly));
        alsa.write("pcm.!default { type null }\n");
        alsa.close();
        qputenv("ALSA_CONFIG_PATH", alsa.fileName().toUtf8());
        // Guarded HLS: every request (list and segments) is checked.
        QVERIFY(TestMedia::makeClipWithHls(dir + "/plain.mp4", dir + "/hls", 8));
        QVERIFY(TestMedia::makeTrackChoiceMkv(dir + "/tracks.mkv", 30));

        server.setHandler([this, dir](const HttpRequest &r) {
            QByteArray path = r.path;
            if (path == "/iptv/index.m3u") {
                const QByteArray base = server.baseUrl().toUtf8();
                return HttpResponse::text("#EXTM3U\n"
                                          "#EXTINF:-1 group-title=\"Test\",Guarded by options\n"
                                          "#EXTVLCOPT:http-user-agent=" +
                                              kAgent +
                                              "\n"
                                              "#EXTVLCOPT:http-referrer=" +
                                              kReferrer + "\n" + base +
                                              "/guarded/a/index.m3u8\n"
                                              "#EXTINF:-1 tvg-id=\"x\" http-user-agent=\"" +
                                              QByteArray(kAgent).replace('"', "'") + "\" http-referrer=\"" + kReferrer +
                                              "\" group-title=\"Test\",Guarded by attributes\n" + base +
                                              "/guarded/b/index.m3u8\n"
                                              "#EXTINF:-1 group-title=\"Test\",Wrong agent\n"
                                              "#EXTVLCOPT:http-user-agent=SomethingElse/1.0\n"
                                              "#EXTVLCOPT:http-referrer=" +
                                              kReferrer + "\n" + base +
                                              "/guarded/c/index.m3u8\n"
                                              "#EXTINF:-1 group-title=\"Test\",No headers\n" +
                                              base +
                                              "/guarded/d/index.m3u8\n"
                                              "#EXTINF:-1 group-title=\"Test\",Pipe headers\n" +
                                              base + "/guarded/e/index.m3u8|User-Agent=" + kAgent +
                                              "&Referer=" + QUrl::toPercentEncoding(QString::fromUtf8(kReferrer)) +
                                              "\n"
                                              "#EXTINF:-1 group-title=\"Test\",Pipe with a wrong agent\n" +
                                              base + "/guarded/f/index.m3u8|User-Agent=Other/1.0&Referer=" + kReferrer +
                                              "\n"
                                              "#EXTINF:-1 group-title=\"Test\",Tracks\n" +
                                              base +
                                              "/tracks.mkv\n"
                                              "#EXTINF:-1 tvg-id=\"plain.tv\" group-title=\"Test\",Plain\n" +
                                              base + "/plain.mp4\n" + fillers(base),
                                          "audio/x-mpegurl");
            }
            if (path == "/guide.xml.gz")
                return HttpResponse::text(guideAroundNow(), "application/gzip");
            if (path.startsWith("/guarded/")) {
                // The attribute form cannot hold a quotation mark: that
                // channel's agent has apostrophes instead.
                const bool agentOk =
                    r.header("user-agent") == kAgent ||
                    (path.startsWith("/guarded/b/") && r.header("user-agent") == QByteArray(kAgent).replace('"', "'"));
                if (!guardOpen && (!agentOk || r.header("referer") != kReferrer))
                    return HttpResponse::text("forbidden", "text/plain", 403);
                path = "/hls/" + path.mid(path.lastIndexOf('/') + 1);
            }
            HttpResponse file;
            file.filePath = dir + QString::fromUtf8(path);
            if (!QFile::exists(file.filePath))
                return HttpResponse::notFound();
            return file;
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(main && video);
        QCOMPARE(main->channels().size(), 8 + kFillers);
    }

    void cleanupTestCase()
    {
        app.reset();
        server.dropConnections();
    }

    void channelsOpenWithTheirPlaylistsHeaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plays");
        QTest::newRow("option lines") << "Guarded by options" << true;
        QTest::newRow("entry attributes") << "Guarded by attributes" << true;
        QTest::newRow("wrong user agent") << "Wrong agent" << false;
        QTest::newRow("no headers") << "No headers" << false;
        QTest::newRow("written on the address") << "Pipe headers" << true;
        QTest::newRow("written on the address, wrong agent") << "Pipe with a wrong agent" << false;
    }
    void channelsOpenWithTheirPlaylistsHeaders()
    {
        QFETCH(QString, name);
        QFETCH(bool, plays);
        server.clearRequests();
        QVERIFY(playAndSettle(channelNamed(name)));
        QCOMPARE(this->plays(), plays);
        QCOMPARE(video->isUnavailable(), !plays);
        if (plays) {
            // The list and its segments alike were asked for with the headers.
            int segments = 0;
            for (const HttpRequest &r : server.requests())
                segments += r.path.endsWith(".ts") && r.header("referer") == kReferrer;
            QVERIFY(segments > 0);
        } else {
            QTRY_VERIFY(app->findVisible("unavailableNotice"));
        }
    }

    // A favourite or history entry read back after a restart is a record of
    // its own: it finds its headers by address in the loaded playlist.
    void aSeparateRecordOfTheSameAddressGetsTheHeaders()
    {
        const PlaylistItemPtr listed = channelNamed("Guarded by options");
        QVERIFY(listed);
        const PlaylistItemPtr stored = PlaylistItem::fromJsonText(listed->toJsonText());
        QVERIFY(stored.data() != listed.data());
        QVERIFY(playAndSettle(stored));
        QVERIFY(plays());
        // The record's stored form is what it always was.
        QCOMPARE(stored->toJsonText(), listed->toJsonText());
    }

    // A channel that ended unavailable is marked in the list, with a tooltip
    // saying when; the mark goes once the channel plays.
    void failedChannelsAreMarkedUntilTheyPlay()
    {
        ChannelMemory *memory = ChannelMemory::instance();
        memory->clearAll();
        QTRY_VERIFY(app->findAll<QQuickItem>("failedMark").isEmpty());
        const PlaylistItemPtr wrong = channelNamed("Wrong agent");
        QVERIFY(playAndSettle(wrong));
        QVERIFY(video->isUnavailable());
        QCOMPARE(memory->failedCount(), 1);
        QVERIFY(memory->failedNote(wrong->link()).startsWith("Unavailable since "));
        QTRY_COMPARE(app->findAll<QQuickItem>("failedMark").size(), 1);
        QQuickItem *mark = app->findAll<QQuickItem>("failedMark").first();
        QVERIFY(mark->isVisible());
        app->screenshot("failed-mark");

        // Another channel playing leaves the mark; the channel playing lifts it.
        QVERIFY(playAndSettle(channelNamed("Plain")));
        QVERIFY(plays());
        QCOMPARE(memory->failedCount(), 1);
        guardOpen = true;
        QVERIFY(playAndSettle(wrong));
        guardOpen = false;
        QVERIFY(plays());
        QTRY_COMPARE(memory->failedCount(), 0);
        QTRY_VERIFY(app->findAll<QQuickItem>("failedMark").isEmpty());
    }

    void trackMenuListsChoosesAndKeepsTracks()
    {
        const PlaylistItemPtr tracksChannel = channelNamed("Tracks");
        QVERIFY(playAndSettle(tracksChannel));
        QVERIFY(plays());
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("subtitles"), 10000);

        QList<QQuickItem *> items = openTrackMenu();
        QStringList texts;
        QList<bool> checked;
        for (QQuickItem *i : items) {
            texts << i->property("text").toString();
            checked << i->property("checked").toBool();
        }
        QCOMPARE(items.size(), 4); // two audio tracks, "Off" and one subtitle track
        QCOMPARE(texts, (QStringList{"eng · Main · aac", "fra · Commentary · aac", "Off", "eng · subrip"}));
        QCOMPARE(checked, (QList<bool>{true, false, false, true}));
        QCOMPARE(app->findAll<QQuickItem>("trackMenuHeader").size(), 2);
        app->screenshot("track-menu");

        // The second audio track, at once.
        RunningApp::click(items.at(1));
        QTRY_COMPARE(selectedId(tracks(), MediaTrack::Kind::Audio), 2);
        // Subtitles off: the text goes.
        items = openTrackMenu();
        QCOMPARE(items.size(), 4);
        RunningApp::click(items.at(2));
        QTRY_COMPARE(selectedId(tracks(), MediaTrack::Kind::Subtitle), -1);
        QTRY_VERIFY(!app->findVisible("subtitles"));

        // Kept for that channel: away and back, the same choices.
        QVERIFY(playAndSettle(channelNamed("Plain")));
        QCOMPARE(selectedId(tracks(), MediaTrack::Kind::Audio), 1);
        QVERIFY(playAndSettle(tracksChannel));
        QTRY_COMPARE(selectedId(tracks(), MediaTrack::Kind::Audio), 2);
        QCOMPARE(selectedId(tracks(), MediaTrack::Kind::Subtitle), -1);
        items = openTrackMenu();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(1)->property("checked").toBool(), true);
        QCOMPARE(items.at(2)->property("checked").toBool(), true);
        closeMenus();
    }

    // Page Down / Page Up step through the list as the sidebar shows it,
    // never past an end; Backspace goes back and, twice, returns; M mutes
    // and unmutes like the volume button; the list follows the channel.
    void zappingKeys()
    {
        QVERIFY(playAndSettle(channelNamed("Plain")));
        press(Qt::Key_PageUp);
        QTRY_COMPARE(video->currentName(), QString("Tracks"));
        press(Qt::Key_PageDown);
        QTRY_COMPARE(video->currentName(), QString("Plain"));
        press(Qt::Key_PageDown);
        QTRY_COMPARE(video->currentName(), QString("Filler 1"));
        press(Qt::Key_Backspace);
        QTRY_COMPARE(video->currentName(), QString("Plain"));
        press(Qt::Key_Backspace);
        QTRY_COMPARE(video->currentName(), QString("Filler 1"));

        const double volume = video->player()->volume();
        QVERIFY(volume > 0);
        press(Qt::Key_M);
        QTRY_COMPARE(video->player()->volume(), 0.0);
        QVERIFY(video->volume()->mutedByButton());
        press(Qt::Key_M);
        QTRY_COMPARE(video->player()->volume(), volume);
        QVERIFY(!video->volume()->mutedByButton());

        // The last channel, chosen from elsewhere: the list scrolls to it,
        // and Page Down goes nowhere.
        QQuickItem *list = app->findVisible("channelsView");
        QVERIFY(list);
        const double before = list->property("contentY").toDouble(); // "Filler 1" kept in view
        QVERIFY(before < 200);
        const QString last = QString("Filler %1").arg(kFillers);
        QVERIFY(playAndSettle(channelNamed(last)));
        QTRY_VERIFY(list->property("contentY").toDouble() > before + 500);
        const double listBottom = list->property("contentY").toDouble() + list->height();
        QVERIFY(list->property("contentHeight").toDouble() - listBottom < 1);
        press(Qt::Key_PageDown);
        QTest::qWait(500); // a quiet time on purpose: no other channel is chosen
        QCOMPARE(video->currentName(), last);

        // A searched list: the steps stay inside it; from a channel it does
        // not hold, Page Up starts at its last row.
        main->search("Guarded by");
        QCOMPARE(main->channels().size(), 2);
        press(Qt::Key_PageUp);
        QTRY_COMPARE(video->currentName(), QString("Guarded by attributes"));
        press(Qt::Key_PageUp);
        QTRY_COMPARE(video->currentName(), QString("Guarded by options"));
        press(Qt::Key_PageUp);
        QTest::qWait(500); // a quiet time on purpose: no other channel is chosen
        QCOMPARE(video->currentName(), QString("Guarded by options"));
        main->search("");
    }

    // A row picked while typing in the search box: the keys act on the video
    // at once, not on the text typed.
    void aRowPickedWhileSearchingHandsTheKeysToTheVideo()
    {
        QVERIFY(playAndSettle(channelNamed("Plain")));
        QWindow *w = app->window();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QQuickItem *box = app->findVisible("searchBox");
        QVERIFY(box);
        RunningApp::click(box);
        for (char c : QByteArray("guarded"))
            QTest::keyClick(w, c);
        QTRY_COMPARE(main->channels().size(), 2);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = visibleRowNamed("Guarded by options")));
        RunningApp::click(row);
        QTRY_COMPARE(video->currentName(), QString("Guarded by options"));
        QTRY_VERIFY_WITH_TIMEOUT(plays() && video->player()->playing(), 15000);

        const double volume = video->player()->volume();
        QVERIFY(volume > 0);
        QTest::keyClick(w, Qt::Key_M);
        QTRY_COMPARE(video->player()->volume(), 0.0);
        QCOMPARE(box->property("text").toString(), QString("guarded"));
        QTest::keyClick(w, Qt::Key_M);
        QTRY_COMPARE(video->player()->volume(), volume);
        RunningApp::click(app->findVisible("searchClear"));
        QTRY_VERIFY(main->channels().size() > 2);
    }

    // Now and next under the name for a channel the guide lists, moving on
    // at the programme's end; nothing for a channel it does not list.
    void guideShowsNowAndNext()
    {
        // The guide is made now, its boundary 25 s away; the playlist named
        // the channel ids already.
        ProgrammeGuide *guide = ProgrammeGuide::instance();
        QCOMPARE(guide->revision(), 0);
        guide->addPlaylist({{url("/guide.xml.gz")}, {}});
        QTRY_VERIFY_WITH_TIMEOUT(guide->revision() > 0 && !guide->isLoading(), 15000);

        QVERIFY(playAndSettle(channelNamed("Tracks"))); // no tvg-id
        QQuickItem *box = app->find("guideNowNext");
        QVERIFY(box);
        QVERIFY(!box->isVisible());

        QVERIFY(playAndSettle(channelNamed("Plain")));
        QTRY_VERIFY(box->isVisible());
        QQuickItem *title = app->findVisible("guideNowTitle");
        QVERIFY(title);
        // The title from the network is shown as text, markup and all.
        QCOMPARE(title->property("text").toString(), QString("Before <b>the</b> boundary"));
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(app->findVisible("guideNext")->property("text").toString(), QString("Next: After the boundary"));
        QTRY_COMPARE_WITH_TIMEOUT(title->property("text").toString(), QString("After the boundary"), 40000);
        QCOMPARE(app->findVisible("guideNowTimes")->property("text").toString(),
                 ProgrammeGuide::timeRange(guideBoundary, guideBoundary + 3600 * 1000));
        QCOMPARE(app->findVisible("guideNext")->property("text").toString(), QString("Next: Later"));
        const double progress = guide->nowProgress();
        QVERIFY(progress >= 0 && progress < 0.1);
        app->screenshot("guide-now-next");

        // The row's tooltip names the programme on now.
        QCOMPARE(guide->tooltipFor(channelNamed("Plain")->link()),
                 "After the boundary  " + ProgrammeGuide::timeRange(guideBoundary, guideBoundary + 3600 * 1000));
        QVERIFY(guide->tooltipFor(channelNamed("Tracks")->link()).isEmpty());
        QQuickItem *row = visibleRowNamed("Plain");
        QVERIFY(row);
        QTest::mouseMove(app->window(), row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
        QTRY_VERIFY(app->find<QObject>("guideTip"));
        QTest::mouseMove(app->window(), {1, 1});

        QVERIFY(playAndSettle(channelNamed("Tracks")));
        QTRY_VERIFY(!box->isVisible());
    }

    // One audio track and no subtitles: nothing to choose, no menu.
    void noMenuWithoutAChoice()
    {
        QVERIFY(playAndSettle(channelNamed("Plain")));
        QVERIFY(plays());
        QCOMPARE(ChannelMemory::instance()->trackMenu(), QVariantList());
        QQuickItem *view = app->findVisible("videoView");
        QVERIFY(view);
        QTest::mouseClick(app->window(), Qt::RightButton, {},
                          view->mapToScene({view->width() / 2, view->height() / 2}).toPoint());
        QTest::qWait(300); // a quiet time on purpose: no menu opens
        QVERIFY(!menuOpen());
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestChannelExtras)
#include "tst_channel_extras.moc"
