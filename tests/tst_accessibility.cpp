/*
 * Drives the application's window inside this process, while a loopback server supplies its
 * channel list and clips, and compares what the accessibility tree and the keyboard focus report
 * after each step. initTestCase brings up server, accessibility bus and window in that order, then
 * looks up the two controllers the tests steer and query. The tests run in the order they are
 * declared and share that one window, so the playing channel, history, search text and list mode
 * pass from one to the next. Tests that change the list put the full one back before they end. The
 * tree is read as a snapshot while this thread keeps handling events, so a change has to be waited
 * for by reading again.
 */
#include "app/app_launcher.h"
#include "atspi_reader.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "test_environment.h"
#include "test_media.h"
#include "window_test_helpers.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <chrono>

// The QML module is linked in statically: this reference keeps its plugin in the program and
// registers it, so that the engine can find the module's types.
Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

using namespace std::chrono_literals;

namespace {
// Roles a user acts on or is told about: each needs a name to be read out.
const QStringList kNamedRoles = {"push button", "toggle button", "check box", "radio button", "page tab",
                                 "slider",      "list item",     "combo box", "dialog",       "alert message",
                                 "menu item",   "text",          "list"};
} // namespace

// The window as a screen reader and a keyboard user meet it: the tree read
// over AT-SPI from the accessibility bus (at-spi's launcher and registry on
// the test's private session bus), and the keys that lead through the
// window without a mouse, with libmpv playing real streams.
class TestAccessibility : public QObject
{
    Q_OBJECT
    QTemporaryDir media;
    // Declared before the bus and the window, so it is destroyed after them if cleanupTestCase has
    // not run.
    LoopbackServer server;
    std::unique_ptr<AccessibilityBus> a11y;
    std::unique_ptr<RunningApp> app;
    // Both are null until initTestCase finds them in the registry, which it does once the home
    // page is visible.
    MainController *main = nullptr;
    VideoPlayerController *video = nullptr;
    // Rows added after the four named channels, so the full list holds 34. The last one's name,
    // "Filler 30", is what the End key must reach.
    static constexpr int kFillers = 30;

    // Takes one snapshot of the whole tree. The read is a future that this thread polls: blocking
    // on it would stop the event loop that has to answer the reader's requests, and neither side
    // would get on.
    AtspiNode readTree() const
    {
        std::future<AtspiNode> tree = AtspiReader::readApplication(QStringLiteral("Telvanto"));
        // The window answers on this thread: it runs while the reader waits.
        while (tree.wait_for(0s) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return tree.get();
    }
    // The tree once it shows what the test waits for: objects just made
    // reach the bridge with the next events.
    AtspiNode readTreeUntil(const std::function<bool(const AtspiNode &)> &shows) const
    {
        // Kept outside the lambda so that the last snapshot survives the wait. After ten seconds
        // without a match that snapshot is returned all the same, so callers check again for what
        // they waited for.
        AtspiNode tree;
        (void)QTest::qWaitFor([&] { return shows(tree = readTree()); }, 10000);
        return tree;
    }
    // Asks for the action at the address stored in an earlier snapshot, handling events meanwhile
    // for the same reason as readTree. The result tells about the request; callers wait separately
    // for the state to change.
    bool doAction(const AtspiNode &node) const
    {
        std::future<bool> done = AtspiReader::doAction(node.service, node.path);
        while (done.wait_for(0s) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done.get();
    }
    // Gives the first node whose role and name both match exactly, or null. It is a pointer and
    // not a copy, so callers hold the tree in a variable for as long as they use the result.
    static const AtspiNode *named(const AtspiNode &tree, const QString &role, const QString &name)
    {
        const auto found = tree.findAll([&](const AtspiNode &n) { return n.role == role && n.name == name; });
        return found.isEmpty() ? nullptr : found.constFirst();
    }
    // Searches the list as it is shown now: with a search typed or another mode chosen, a channel
    // can be absent and the result is a null pointer.
    PlaylistItemPtr channelNamed(const QString &name) const
    {
        for (const PlaylistItemPtr &item : main->channels())
            if (item->name() == name)
                return item;
        return {};
    }
    // Starts a channel as a tap on its row would and waits until the outcome is known. True means
    // either a running picture or a channel reported unavailable, so a test that needs one of the
    // two checks which; false means no such channel, or no outcome within 15 seconds.
    bool playAndSettle(const QString &name)
    {
        const PlaylistItemPtr item = channelNamed(name);
        if (!item)
            return false;
        main->onChannelTap(item);
        MediaPlayer *p = video->player();
        return QTest::qWaitFor(
            [&] {
                // The name comes first because the channel before may still be playing just after
                // the tap, and would pass the other checks at once. A display width above zero
                // shows that a picture has arrived, not just that playback was asked for.
                return video->currentName() == name &&
                       ((p->playing() && p->displayWidth() > 0 && !p->buffering()) || video->isUnavailable());
            },
            15000);
    }
    QQuickItem *focused() const { return app->window()->activeFocusItem(); }
    // Climbs from the focused item through its visual parents. With no focused item the loop does
    // not run, and with no visible pane nothing can match, so both give false.
    bool focusInside(const char *name) const
    {
        QQuickItem *pane = app->findVisible(name);
        for (QQuickItem *i = focused(); i; i = i->parentItem())
            if (i == pane)
                return true;
        return false;
    }
    // The key goes to the window, which passes it to whatever has the focus, so the focus has to
    // be settled before a key that depends on it.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(app->window(), Qt::Key(k), m); }
    // The video's pane with the keyboard focus on the picture, bars hidden.
    void focusVideo()
    {
        // F6 switches between the two panes. From the sidebar one press reaches the picture; if
        // the first press led away from the video's pane instead, the second one comes back to it.
        QQuickItem *view = app->findVisible("videoView");
        QVERIFY(view);
        key(Qt::Key_F6);
        if (!view->hasActiveFocus())
            key(Qt::Key_F6);
        QTRY_VERIFY(view->hasActiveFocus());
    }
    // Collects the items named "focusRing" and drops those that are hidden or belong to no window,
    // since an item taken out of the scene can still count as visible.
    QList<QQuickItem *> visibleRings() const
    {
        QList<QQuickItem *> out = app->findAll<QQuickItem>("focusRing");
        out.removeIf([](QQuickItem *i) { return !i->isVisible() || !i->window(); });
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString dir = media.path();
        QFile alsa(dir + "/alsa.conf"); // a sound device that plays nothing
        QVERIFY(alsa.open(QIODevice::WriteOnly));
        alsa.write("pcm.!default { type null }\n");
        alsa.close();
        // Set before the window starts, because the ALSA library looks at this variable when it
        // loads its configuration.
        qputenv("ALSA_CONFIG_PATH", alsa.fileName().toUtf8());
        QVERIFY(TestMedia::makeClipWithHls(dir + "/plain.mp4", dir + "/hls", 60));
        // The folder is captured by value, as the handler outlives this function. The base URL is
        // asked for at each request, since the handler is installed before the server has started.
        server.setHandler([this, dir](const HttpRequest &r) {
            if (r.path.startsWith("/iptv/")) { // the same channels in every list mode
                const QByteArray base = server.baseUrl().toUtf8();
                QByteArray list = "#EXTM3U\n";
                // The order matters: the keyboard tests expect Alpha News as the first row and
                // Beta Music as the second. Delta Broken links to a file that is not made, so its
                // request ends in "not found" and the channel becomes unavailable.
                const char *rows[][2] = {{"News", "Alpha News"},
                                         {"Music", "Beta Music"},
                                         {"Sports", "Gamma Sports"},
                                         {"News", "Delta Broken"}};
                for (const auto &[group, name] : rows)
                    list += "#EXTINF:-1 group-title=\"" + QByteArray(group) + "\"," + name + "\n" + base +
                            (QByteArray(name) == "Delta Broken" ? "/missing.mp4" : "/plain.mp4?") + name + "\n";
                // The text after the question mark gives each channel a link of its own to the
                // same clip, as in "/plain.mp4?7" for Filler 7. Favourites are looked up by link,
                // so shared links would make channels indistinguishable there.
                for (int i = 1; i <= kFillers; ++i)
                    list += "#EXTINF:-1 group-title=\"Filler\",Filler " + QByteArray::number(i) + "\n" + base +
                            "/plain.mp4?" + QByteArray::number(i) + "\n";
                return HttpResponse::text(list, "audio/x-mpegurl");
            }
            // Any other path is taken as a file in the temporary folder, which covers the clip and
            // the HLS files.
            HttpResponse file;
            file.filePath = dir + QString::fromUtf8(r.path);
            return QFile::exists(file.filePath) ? file : HttpResponse::notFound();
        });
        QVERIFY(server.start());
        // Has to be in place before the window is made, as the window loads its list while
        // starting.
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());

        // The bus comes up before the window, so that the application finds it when its
        // accessibility bridge connects.
        a11y = std::make_unique<AccessibilityBus>();
        QVERIFY2(a11y->isRunning(), qPrintable(a11y->error()));
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(main && video);
        // 4 + 30 = 34 rows: the whole list has arrived, and later tests can count on it.
        QCOMPARE(main->channels().size(), 4 + kFillers);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the bus and the server it talks to are still there;
        // connections still open are dropped last.
        app.reset();
        a11y.reset();
        server.dropConnections();
    }

    // Every control a user acts on has its name and role; the channel rows
    // carry their group and state; the switch's chosen segment is checked.
    void everyControlHasItsNameAndRole()
    {
        // The first channel played in the whole run, which is why the history is expected to hold
        // exactly one entry further down.
        QVERIFY(playAndSettle("Alpha News"));
        focusVideo();
        key(Qt::Key_Tab); // into the bars, which stay shown while a button has the focus
        QTRY_VERIFY(app->findVisible("videoControls"));
        // The slider and the history entry can reach the tree at different moments, so both are
        // waited for in one and the same snapshot; everything below reads that snapshot.
        const AtspiNode tree = readTreeUntil([](const AtspiNode &t) {
            const AtspiNode *history = named(t, "list", "Recently played");
            return named(t, "slider", "Volume") && history && !history->children.isEmpty();
        });
        QVERIFY2(!tree.path.isEmpty(), "the application is not on the accessibility bus");
        // Setting this variable, even to an empty value, prints the tree, which helps to find a
        // role or name that has changed.
        if (qEnvironmentVariableIsSet("TELVANTO_ATSPI_DUMP"))
            qInfo().noquote() << tree.dump();

        QStringList nameless;
        // A std::function, because a plain lambda cannot call itself by name. The parent is handed
        // down for the combo box exception, and faults are gathered so that one failure lists
        // every nameless node.
        std::function<void(const AtspiNode &, const AtspiNode *)> walk = [&](const AtspiNode &n,
                                                                             const AtspiNode *parent) {
            // A combo box's text is its shown choice, read with the box.
            const bool comboText = parent && parent->role == "combo box";
            // Nodes that are not showing are passed over: the tree also holds items that wait to
            // be shown, such as the notice checked at the end.
            if (kNamedRoles.contains(n.role) && n.hasState(AtspiState::Showing) && n.name.isEmpty() && !comboText)
                nameless << n.role + " " + n.path;
            for (const AtspiNode &c : n.children)
                walk(c, &n);
        };
        walk(tree, nullptr);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));

        struct Expected
        {
            const char *role, *name;
        };
        // Some names depend on the state: "Pause" goes with a stream that is playing, and the
        // combo box's name contains the current mode, so All Channels must be the one selected.
        for (const Expected &e : {Expected{"push button", "Close"},
                                  {"push button", "Minimise"},
                                  {"push button", "Zoom"},
                                  {"radio button", "Search"},
                                  {"radio button", "Favorites"},
                                  {"text", "Search channels"},
                                  {"push button", "Clear search"},
                                  {"combo box", "List mode: All Channels"},
                                  {"push button", "Reload list"},
                                  {"list", "Channels"},
                                  {"push button", "About"},
                                  {"push button", "Feedback"},
                                  {"panel", "Video"},
                                  {"push button", "Pause"},
                                  {"push button", "Mute"},
                                  {"slider", "Volume"},
                                  {"push button", "Fullscreen"},
                                  {"list", "Recently played"}})
            QVERIFY2(named(tree, e.role, e.name), qPrintable(QString("no %1 \"%2\"").arg(e.role, e.name)));

        QVERIFY(named(tree, "radio button", "Search")->hasState(AtspiState::Checked));
        QVERIFY(!named(tree, "radio button", "Favorites")->hasState(AtspiState::Checked));
        const AtspiNode *playing = named(tree, "list item", "Alpha News");
        QVERIFY(playing);
        // The row's description is its group, followed by the state after a comma if there is one:
        // "News, Playing" for the current channel, plain "Music" for an idle one.
        QCOMPARE(playing->description, QString("News, Playing"));
        QCOMPARE(named(tree, "list item", "Beta Music")->description, QString("Music"));
        QCOMPARE(named(tree, "list", "Recently played")->children.size(), 1);
        QCOMPARE(named(tree, "list", "Recently played")->children.at(0).name, QString("Alpha News"));
        const AtspiNode *slider = named(tree, "slider", "Volume");
        QVERIFY(slider->hasValue);
        // Compared with the player's own volume rather than a fixed number, so the test does not
        // depend on the starting level.
        QCOMPARE(slider->value, video->player()->volume());
        const auto hearts = tree.findAll([](const AtspiNode &n) { return n.name == "Favourite"; });
        QCOMPARE(hearts.size(), 1);
        // Any of these three marks it as a toggle, since the exact role may differ between toolkit
        // styles while the Checkable state says the same.
        QVERIFY(hearts.at(0)->hasState(AtspiState::Checkable) || hearts.at(0)->role == "toggle button" ||
                hearts.at(0)->role == "check box");
        QVERIFY(!hearts.at(0)->hasState(AtspiState::Checked));
        // The notice is there to be announced, but not shown.
        const auto alerts = tree.findAll([](const AtspiNode &n) { return n.roleId == AtspiRole::Alert; });
        QCOMPARE(alerts.size(), 1);
        QVERIFY(!alerts.at(0)->hasState(AtspiState::Showing));
    }

    // The heart is a toggle whose state follows a click, and a screen
    // reader's own action toggles it back.
    void favouriteToggleFollowsAClick()
    {
        // Leaves Beta Music as it was found, not a favourite: the click sets it and the screen
        // reader's action clears it.
        QVERIFY(playAndSettle("Beta Music"));
        QVERIFY(!video->isFavorite());
        focusVideo();
        key(Qt::Key_Tab);
        QQuickItem *heart = nullptr;
        // The Tab above brings up the bars, and the button is looked up again until it is visible;
        // the assignment inside the macro keeps the item found for the click.
        QTRY_VERIFY((heart = app->findVisible("favoriteButton")));
        RunningApp::click(heart);
        QTRY_VERIFY(video->isFavorite());
        // Returns a copy, because it is called on trees that are temporaries and a pointer into
        // one would dangle. With no heart in the tree the result is an empty node, whose empty
        // path is checked below.
        auto heartIn = [](const AtspiNode &tree) {
            const auto found = tree.findAll([](const AtspiNode &n) { return n.name == "Favourite"; });
            return found.isEmpty() ? AtspiNode() : *found.constFirst();
        };
        AtspiNode node =
            heartIn(readTreeUntil([&](const AtspiNode &t) { return heartIn(t).hasState(AtspiState::Checked); }));
        QVERIFY(!node.path.isEmpty());
        QVERIFY(node.hasState(AtspiState::Checked));

        QVERIFY(doAction(node));
        QTRY_VERIFY(!video->isFavorite());
        node = heartIn(readTreeUntil([&](const AtspiNode &t) { return !heartIn(t).hasState(AtspiState::Checked); }));
        QVERIFY(!node.hasState(AtspiState::Checked));
        // Checks the stored favourites too, by the channel's link, and not just the flag of the
        // video controller.
        QVERIFY(!main->lists()->isFavorite(channelNamed("Beta Music")->link()));
    }

    // The channel-unavailable notice and the error dialog are alerts, shown
    // as they appear; the dialog takes the keys until Escape closes it.
    void noticesAreAlerts()
    {
        // Here the wait ends through the unavailable branch of playAndSettle, so the next line
        // makes sure of that outcome.
        QVERIFY(playAndSettle("Delta Broken"));
        QVERIFY(video->isUnavailable());
        const QString unavailable = "Delta Broken: Channel is temporarily unavailable";
        AtspiNode tree = readTreeUntil([&](const AtspiNode &t) { return named(t, "alert message", unavailable); });
        const AtspiNode *notice = named(tree, "alert message", unavailable);
        QVERIFY(notice);
        QCOMPARE(notice->roleId, AtspiRole::Alert); // what a screen reader announces
        QVERIFY(notice->hasState(AtspiState::Showing));
        const AtspiNode *row = named(tree, "list item", "Delta Broken");
        QVERIFY(row);
        // Only the beginning is compared, since the time that follows differs from run to run.
        QVERIFY2(row->description.contains("Unavailable since "), qPrintable(row->description));

        // Opened directly with the message a failed browser launch would give, so that no browser
        // is needed.
        main->openDialog(main->errorDialog(QStringLiteral("Could not launch browser")));
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = app->findObject("errorDialog")) && dialog->property("opened").toBool());
        const QString error = "Error: Could not launch browser";
        // The alert is searched for inside the dialog's own node, because the channel's notice is
        // an alert as well and may still be showing behind it.
        tree = readTreeUntil([&](const AtspiNode &t) {
            const AtspiNode *box = named(t, "dialog", "Error");
            return box && named(*box, "alert message", error);
        });
        const AtspiNode *box = named(tree, "dialog", "Error");
        QVERIFY(box);
        const AtspiNode *alert = named(*box, "alert message", error);
        QVERIFY(alert);
        QCOMPARE(alert->roleId, AtspiRole::Alert);
        QVERIFY(alert->hasState(AtspiState::Showing));
        // Looked for in the dialog and not in the whole tree: the window's own close button has
        // the same role and name.
        QVERIFY(named(*box, "push button", "Close"));

        key(Qt::Key_Tab);
        // The focus can be nowhere for a moment while this is retried, so the null case yields an
        // empty name instead of a crash.
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QString("errorClose"));
        key(Qt::Key_Escape);
        // Waits for the object to be gone, not merely hidden: the dialog is destroyed after it
        // closes.
        QTRY_VERIFY(!app->findObject("errorDialog"));
    }

    // A channel found, played and paused without the mouse; the video's
    // keys as before once it has the focus again.
    void keyboardAlone()
    {
        QVERIFY(playAndSettle("Alpha News"));
        focusVideo();
        QWindow *w = app->window();
        // Key shortcuts and item focus work only in an active window, so nothing is typed before
        // this holds.
        QVERIFY(QTest::qWaitForWindowActive(w));

        key(Qt::Key_F, Qt::ControlModifier); // the search field, not fullscreen
        QQuickItem *box = app->findVisible("searchBox");
        QTRY_VERIFY(box->hasActiveFocus());
        QVERIFY(!app->window()->property("fullscreen").toBool());
        // The three letters match Gamma Sports alone, whatever their case, so the list shrinks
        // from 34 rows to one.
        for (char c : QByteArray("gam"))
            QTest::keyClick(w, c);
        QTRY_COMPARE(main->channels().size(), 1);
        key(Qt::Key_Down);
        QTRY_COMPARE(focused()->property("name").toString(), QString("Gamma Sports"));
        key(Qt::Key_Return);
        QTRY_COMPARE(video->currentName(), QString("Gamma Sports"));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 15000);
        // Escape gives the focus back to the picture; after that, Space pauses and resumes.
        key(Qt::Key_Escape);
        QTRY_VERIFY(app->findVisible("videoView")->hasActiveFocus());
        key(Qt::Key_Space);
        QTRY_VERIFY(!video->player()->playing());
        key(Qt::Key_Space);
        QTRY_VERIFY(video->player()->playing());
        key(Qt::Key_F6);
        QTRY_VERIFY(focusInside("sidebar"));
        // Coming back to the sidebar lands on the row that was left, not on the search field or
        // the top of the list.
        QCOMPARE(focused()->property("name").toString(), QString("Gamma Sports"));
        key(Qt::Key_F6);
        QTRY_VERIFY(app->findVisible("videoView")->hasActiveFocus());

        // "/" leads to the search field and, there, is typed.
        key(Qt::Key_Slash);
        QTRY_VERIFY(box->hasActiveFocus());
        // The old search is still in the field and wholly selected, so one Backspace clears it and
        // brings back all 34 rows.
        QCOMPARE(box->property("selectedText").toString(), QString("gam"));
        key(Qt::Key_Backspace);
        QTRY_COMPARE(main->channels().size(), 4 + kFillers);
        key(Qt::Key_Slash);
        QTRY_COMPARE(box->property("text").toString(), QString("/"));
        key(Qt::Key_Backspace);
        // The full list is needed by the tests that follow, which look up channels in the list as
        // shown.
        QTRY_COMPARE(main->channels().size(), 4 + kFillers);
    }

    // A group chosen from the keyboard leads into its channels.
    void groupChosenFromTheKeyboard()
    {
        main->setSelectedMode(QStringLiteral("Categories"));
        main->loadList();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("categoriesView"), 10000);
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(app->findVisible("searchBox")->hasActiveFocus());
        key(Qt::Key_Down);
        QTRY_COMPARE(focused()->objectName(), QString("categoryRow"));
        // Read before Return is pressed, because the focus then moves from the group's row to a
        // channel's row.
        const QString group = focused()->property("text").toString();
        key(Qt::Key_Return);
        QTRY_VERIFY(app->findVisible("channelsView"));
        QTRY_COMPARE(focused()->objectName(), QString("channelRow"));
        QCOMPARE(focused()->property("groupTitle").toString(), group);
        key(Qt::Key_Escape);
        QTRY_VERIFY(app->findVisible("videoView")->hasActiveFocus());
        // Puts back the mode the other tests rely on and waits for its 34 rows.
        main->setSelectedMode(QStringLiteral("All Channels"));
        main->loadList();
        QTRY_COMPARE(main->channels().size(), 4 + kFillers);
    }

    // The About dialog: named, its buttons named and reached with Tab;
    // Escape closes it and the keys are the picture's again.
    void aboutDialogFromTheKeyboard()
    {
        // The picture has the focus before the dialog opens, which is what the last check expects
        // to get back.
        focusVideo();
        QMetaObject::invokeMethod(app->window(), "openAbout");
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = app->findObject("aboutDialog")) && dialog->property("opened").toBool());
        const AtspiNode tree = readTreeUntil([](const AtspiNode &t) {
            const AtspiNode *box = named(t, "dialog", "Telvanto");
            return box && named(*box, "push button", "Close");
        });
        const AtspiNode *box = named(tree, "dialog", "Telvanto");
        QVERIFY(box);
        for (const char *name : {"Website", "Telegram", "Email", "Close"})
            QVERIFY2(named(*box, "push button", name), name);
        // Six Tabs for four buttons leave room for the focus to go round; a set is used because
        // the order is not tested and repeats do not matter.
        QSet<QString> reached;
        for (int i = 0; i < 6; ++i) {
            key(Qt::Key_Tab);
            reached << (focused() ? focused()->objectName() : QString());
        }
        for (const char *name : {"aboutWebsite", "aboutTelegram", "aboutEmail", "aboutClose"})
            QVERIFY2(reached.contains(name), name);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!app->findObject("aboutDialog"));
        QTRY_VERIFY(app->findVisible("videoView")->hasActiveFocus());
    }

    // Up, Down, Page Up, Page Down, Home and End move the current row
    // within the list; Up on the first row leads back to the search field.
    void listKeys_data()
    {
        // Each row gives the keys pressed from the first channel and the name expected to be
        // current afterwards. Two of them press past an end of the list, where the current row
        // must stay and not wrap round.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("row");
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << "Beta Music";
        QTest::newRow("down, up") << QList<int>{Qt::Key_Down, Qt::Key_Up} << "Alpha News";
        QTest::newRow("end") << QList<int>{Qt::Key_End} << QString("Filler %1").arg(kFillers);
        QTest::newRow("end, down stays") << QList<int>{Qt::Key_End, Qt::Key_Down} << QString("Filler %1").arg(kFillers);
        QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << "Alpha News";
        QTest::newRow("page down, page up") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << "Alpha News";
        QTest::newRow("page up at the top stays") << QList<int>{Qt::Key_PageUp} << "Alpha News";
    }
    void listKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, row);
        // Every data row starts afresh this way: Down from the search field leads to the first
        // channel, even if the run before ended on Filler 30.
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(app->findVisible("searchBox")->hasActiveFocus());
        key(Qt::Key_Down);
        QTRY_COMPARE(focused()->property("name").toString(), QString("Alpha News"));
        for (int k : keys)
            key(k);
        QTRY_COMPARE(focused()->property("name").toString(), row);
        QQuickItem *list = app->findVisible("channelsView");
        // The row's corner in the list's own coordinates, with one pixel allowed at either edge
        // for rounding. With a list 580 high and a row 58 high, y = 522 passes (580 is within 581)
        // and y = 524 fails (582 is not).
        const QPointF at = focused()->mapToItem(list, QPointF(0, 0));
        QVERIFY(at.y() >= -1 && at.y() + focused()->height() <= list->height() + 1); // kept in view
    }
    void pageDownMovesAPage()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        key(Qt::Key_Down);
        QTRY_COMPARE(focused()->property("name").toString(), QString("Alpha News"));
        key(Qt::Key_PageDown);
        // The number of whole rows that fit, at 58 per row: a list 600 high gives 10.3, cut to 10,
        // so Page Down from index 0 must land on index 10.
        const int rows = int(app->findVisible("channelsView")->height() / 58);
        QTRY_COMPARE(focused()->property("index").toInt(), rows);
        key(Qt::Key_Home);
        key(Qt::Key_Up);
        QTRY_VERIFY(app->findVisible("searchBox")->hasActiveFocus());
    }

    // Tab goes round the controls of the pane that has the focus, and no further.
    void tabStaysInItsPane_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("sidebar") << "sidebar" << false;
        QTest::newRow("sidebar, Shift+Tab") << "sidebar" << true;
        QTest::newRow("video") << "videoArea" << false;
        QTest::newRow("video, Shift+Tab") << "videoArea" << true;
    }
    void tabStaysInItsPane()
    {
        QFETCH(QString, pane);
        QFETCH(bool, backwards);
        focusVideo();
        if (pane == "sidebar")
            key(Qt::Key_F6);
        QTRY_VERIFY(focusInside(qPrintable(pane)));
        QSet<QString> seen;
        // More presses than there are names expected in either pane, so the focus goes round past
        // the last control. The pane is checked after each press, since a short trip outside would
        // not show at the end.
        for (int i = 0; i < 24; ++i) {
            key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(focusInside(qPrintable(pane)), qPrintable(focused() ? focused()->objectName() : "nothing"));
            seen << focused()->objectName();
        }
        // The names must all be met, in whatever order. The history tile is there because earlier
        // tests have played channels; "channelRow" is asked for once, as the list is not walked
        // row by row with Tab.
        const QStringList expected =
            pane == "sidebar" ? QStringList{"window_close", "segment_Search", "searchBox",   "modeMenu",
                                            "reloadButton", "channelRow",     "aboutButton", "feedbackButton"}
                              : QStringList{"favoriteButton", "playPauseButton",  "volumeIcon",
                                            "volumeSlider",   "fullscreenButton", "historyTile"};
        for (const QString &name : expected)
            QVERIFY2(seen.contains(name), qPrintable(name));
        key(Qt::Key_Escape);
        QTRY_VERIFY(app->findVisible("videoView")->hasActiveFocus());
    }

    // A ring marks the focus only when the keyboard put it there: the
    // mouse sees the window as drawn.
    void focusRingsOnlyFromTheKeyboard()
    {
        // Scrolls to the top so that Beta Music, the second row, is built and can be clicked,
        // wherever earlier tests left the list.
        QQuickItem *list = app->findVisible("channelsView");
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QQuickItem *row = nullptr;
        // A list view also keeps rows just outside its visible part, and those still count as
        // visible items. The position is checked so that the click lands on a row that lies fully
        // inside.
        auto rowInView = [&] {
            for (QQuickItem *r : app->findAll<QQuickItem>("channelRow"))
                if (r->isVisible() && r->property("name").toString() == "Beta Music") {
                    const double y = r->mapToItem(list, QPointF(0, 0)).y();
                    if (y >= 0 && y + r->height() <= list->height())
                        return r;
                }
            return static_cast<QQuickItem *>(nullptr);
        };
        QTRY_VERIFY((row = rowInView()));
        RunningApp::click(row);
        QTRY_COMPARE(video->currentName(), QString("Beta Music"));
        RunningApp::click(app->findVisible("reloadButton"));
        RunningApp::click(app->findVisible("segment_Search"));
        QQuickItem *view = app->findVisible("videoView");
        RunningApp::click(view);
        QQuickItem *bars = nullptr;
        // Waits for the bars to be fully opaque, so that the click on the play button does not
        // fall into their fade.
        QTRY_VERIFY((bars = app->findVisible("videoControls")) && bars->opacity() == 1.0);
        RunningApp::click(app->findVisible("playPauseButton"));
        QTRY_VERIFY(!video->player()->playing());
        QTest::qWait(200); // a quiet time on purpose: no focus ring comes after clicks
        QVERIFY(visibleRings().isEmpty());
        QVERIFY(view->hasActiveFocus()); // the keys stay with the video
        app->screenshot("focus-mouse");

        key(Qt::Key_F6);
        QTRY_COMPARE(visibleRings().size(), 1);
        QTRY_VERIFY(focused()->property("name").toString() == "Alpha News"); // the list's first row
        QTest::mouseMove(app->window(), QPoint(5, 300));                     // away from the video: its bars hide
        QTRY_VERIFY(!app->findVisible("videoControls"));
        app->screenshot("focus-keyboard-list");
        key(Qt::Key_F6);
        QTRY_COMPARE(visibleRings().size(), 1); // around the picture
        // Stops at the play button instead of counting Tabs, with five as the limit; the
        // comparison after the loop tells whether it was reached.
        for (int i = 0; i < 5 && focused()->objectName() != "playPauseButton"; ++i)
            key(Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QString("playPauseButton"));
        QTRY_COMPARE(visibleRings().size(), 1);
        QTRY_VERIFY((bars = app->findVisible("videoControls")) && bars->opacity() == 1.0);
        app->screenshot("focus-keyboard-video");
        // Undoes the pause made by the mouse click earlier in this test.
        key(Qt::Key_Space); // on the play button: plays again
        QTRY_VERIFY(video->player()->playing());
    }
};

// The accessibility bridge reads its switch when the application starts.
int main(int argc, char *argv[])
{
    // Made first and so destroyed last: the surroundings it sets up are there before Qt starts and
    // until everything else has gone.
    TestEnvironment environment;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // This part has to run before the application object exists; prepareApplication takes that
    // object and so comes after it.
    AppLauncher::prepareToolkit();
    QGuiApplication app(argc, argv);
    AppLauncher::prepareApplication(app);
    // Declared after the application, so that the window and the other members are destroyed while
    // the application object is still alive.
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
