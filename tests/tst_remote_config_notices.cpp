#include "controllers/controller_registry.h"
#include "base/debug_log.h"
#include "appwrite_standin.h"
#include "controller_helpers.h"
#include "controllers/dialog_request.h"
#include "controllers/home_controller.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "platform/preference_store.h"
#include "test_environment.h"

#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

Q_DECLARE_METATYPE(nlohmann::ordered_json)

// Remote configuration and the version gate, notices and the badge, and
// the links handed to the system, against the loopback backend stand-in.
class TestRemoteConfigNotices : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    // Declared before standIn, which is given a pointer to it, so that it is destroyed after
    // standIn.
    LoopbackServer server;
    std::unique_ptr<AppwriteStandIn> standIn;
    // Lines caught by the sink set in initTestCase. Several tests compare by position, so the list
    // has to be emptied at the right moment.
    QStringList log;

    // Clearing comes first, so that index 0 of the log is the first line written by this start-up;
    // configuration() relies on that.
    MainWithRemote start()
    {
        log.clear();
        return startedMainController();
    }
    // A JSON null leaves the count member out altogether instead of sending null. The type of the
    // number is kept: message(2.0) sends a real number, message(2) an integer.
    static nlohmann::ordered_json message(const nlohmann::ordered_json &count)
    {
        nlohmann::ordered_json n = {{"msg_type", "message"}, {"title", "News"}, {"msg", "Text"}};
        if (!count.is_null())
            n["count"] = count;
        return n;
    }
    // Picks the message dialogs out of a dialogRequested spy by the "kind" entry of the map in its
    // first argument. The maps are copied, so a result stays usable after the spy is cleared.
    static QList<QVariantMap> messageDialogs(const QSignalSpy &spy)
    {
        QList<QVariantMap> out;
        for (const auto &args : spy)
            if (args.at(0).toMap().value("kind").toInt() == DialogRequest::MessageDialog)
                out << args.at(0).toMap();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        standIn = std::make_unique<AppwriteStandIn>(&server);
        standIn->exportSettings();
        // Expected wherever the document gives no address of its own. The update address falls
        // back to the site address as well. Names under .invalid do not resolve, so a stray
        // request could not reach a real host.
        qputenv("TELVANTO_DEFAULT_SITE_URL", "https://default.invalid/site");
        qputenv("TELVANTO_DEFAULT_TELEGRAM_URL", "https://default.invalid/tg");
        // The sink stays in place for all tests. The device line is dropped because it would shift
        // the positions that configuration() compares.
        DebugLog::setSink([this](const QString &line) {
            if (!line.startsWith("Error getting device info")) // this machine reports no model
                log << line;
        });
    }

    // A document that can be read gives "ok" and a real verdict on the version, here always
    // against 1.0.0. One that cannot be read gives "error", leaves serverChecked false and counts
    // the version as valid, so a backend failure does not lock the user out.
    void configuration_data()
    {
        QTest::addColumn<QByteArray>("document"); // JSON text of the document's attributes
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("serverChecked");
        QTest::addColumn<bool>("versionValid");
        QTest::addColumn<QString>("devSiteUrl");
        QTest::addColumn<QString>("updateUrl");
        QTest::addColumn<QString>("logLine"); // the third of the four lines, or the failure line
        const QString def = "https://default.invalid/site";
        QTest::newRow("listed, with spaces")
            << QByteArray("{\"version\":\"1.2.0, "
                          "1.0.0\",\"dev_site_url\":\"https://s\",\"update_url\":\"https://"
                          "u\",\"telegram_url\":\"https://t\"}")
            << "ok" << true << true << "https://s"
            << "https://u"
            << "Valid versions: [1.2.0, 1.0.0]";
        QTest::newRow("not listed") << QByteArray("{\"version\":\"1.2.0\"}") << "ok" << true << false << def << def
                                    << "Valid versions: [1.2.0]";
        // The text is split at the comma into "1.0.0" and an empty entry, which is why the log
        // shows "[1.0.0, ]". The first entry still matches, so the version is valid.
        QTest::newRow("trailing comma") << QByteArray("{\"version\":\"1.0.0,\"}") << "ok" << true << true << def << def
                                        << "Valid versions: [1.0.0, ]";
        // An empty text is a successful read that lists nothing, unlike a missing member in the
        // next row, which is a failure.
        QTest::newRow("empty") << QByteArray("{\"version\":\"\"}") << "ok" << true << false << def << def
                               << "Valid versions: []";
        // The failure discards the whole document: update_url is readable here, yet the default is
        // expected in its place.
        QTest::newRow("missing version") << QByteArray("{\"update_url\":\"https://u\"}") << "error" << false << true
                                         << def << def << "Error fetching remote config: ";
        QTest::newRow("version as a number") << QByteArray("{\"version\":100}") << "error" << false << true << def
                                             << def << "Error fetching remote config: ";
        // Version 0.1 alone would make 1.0.0 invalid, but the unreadable update_url fails the
        // whole read, and a failed read leaves the version valid.
        QTest::newRow("update_url as a number, version not listed")
            << QByteArray("{\"version\":\"0.1\",\"update_url\":5}") << "error" << false << true << def << def
            << "Error fetching remote config: ";
        // A null address is treated as absent and gets the default, while the number in the row
        // above is an error.
        QTest::newRow("null members are missing")
            << QByteArray("{\"version\":\"1.0.0\",\"dev_site_url\":null,\"update_url\":\"https://u\"}") << "ok" << true
            << true << def << "https://u"
            << "Valid versions: [1.0.0]";
        QTest::newRow("no document") << QByteArray() << "error" << false << true << def << def
                                     << "Appwrite error: Document with the requested ID could not be found.";
    }
    void configuration()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, status);
        QFETCH(bool, serverChecked);
        QFETCH(bool, versionValid);
        QFETCH(QString, devSiteUrl);
        QFETCH(QString, updateUrl);
        QFETCH(QString, logLine);
        // Empty bytes stand for "no document in the backend", which differs from a document
        // without members. The choice is made before start(), because the configuration is read
        // during start-up.
        if (document.isEmpty())
            standIn->config.reset();
        else
            standIn->config = nlohmann::ordered_json::parse(document.toStdString());
        auto m = start();
        // Has to come first: a failed QVERIFY leaves the function, so the lines below do not
        // dereference an empty optional.
        QVERIFY(m.remote->remoteModel().has_value());
        QCOMPARE(m.remote->remoteModel()->status, status);
        QCOMPARE(m.remote->serverChecked(), serverChecked);
        QCOMPARE(m.remote->isVersionValid(), versionValid);
        QCOMPARE(m.remote->remoteModel()->configuration.valid, versionValid);
        QCOMPARE(m.remote->remoteModel()->configuration.devSiteUrl, devSiteUrl);
        QCOMPARE(m.remote->remoteModel()->configuration.updateUrl, updateUrl);
        // On success the first four log lines are fixed in text and order. On failure only the
        // beginning of the first line is compared, since the rest is the text of the error.
        if (status == "ok") {
            QCOMPARE(log.mid(0, 4), (QStringList{"ServerChecked: true", "Current version: 1.0.0", logLine,
                                                 QString("Version valid: ") + (versionValid ? "true" : "false")}));
        } else {
            QVERIFY2(!log.isEmpty() && log.first().startsWith(logLine), qPrintable(log.join('|')));
            QCOMPARE(m.remote->remoteModel()->configuration.telegramUrl, QString("https://default.invalid/tg"));
        }
    }

    // With only 9.9.9 listed, the running 1.0.0 is invalid. A tap must then leave no trace: no
    // history entry and no channelChosen signal.
    void invalidVersionGatesChannelTaps()
    {
        standIn->config = nlohmann::ordered_json{{"version", "9.9.9"}};
        auto m = start();
        QVERIFY(!m.remote->isVersionValid());
        QSignalSpy chosen(m.main.get(), &MainController::channelChosen);
        m.main->onChannelTap(makePlaylistItem("-1", "X", "", "", "http://127.0.0.1:9/x"));
        QVERIFY(m.main->lists()->history().isEmpty());
        QCOMPARE(chosen.count(), 0); // the player is never asked
        standIn->config = nlohmann::ordered_json{{"version", "1.0.0"}};
    }

    // Stored counters, the notice's count, and what the user sees at start
    // and after a click on the notice button.
    void messageStates_data()
    {
        // The two counters are independent. msgCount holds the count last shown at start and
        // decides the dialog; msgCountBadge holds the count last opened from the button and
        // decides the badge. Each is compared for being different, not for being smaller, and a
        // count of 0 or below shows nothing.
        QTest::addColumn<qint64>("msgCount");
        QTest::addColumn<qint64>("msgCountBadge");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<bool>("dialogAtStart");
        QTest::addColumn<qint64>("storedMsgCount");
        QTest::addColumn<qint64>("storedBadgeAfterClick");
        QTest::newRow("none") << qint64(0) << qint64(0) << qint64(0) << false << false << false << qint64(0)
                              << qint64(0);
        // A count below 1 also leaves the stored counters alone: both stay at 3 instead of
        // becoming -1.
        QTest::newRow("negative") << qint64(3) << qint64(3) << qint64(-1) << false << false << false << qint64(3)
                                  << qint64(3);
        QTest::newRow("new to both") << qint64(0) << qint64(0) << qint64(2) << true << true << true << qint64(2)
                                     << qint64(2);
        QTest::newRow("shown, not opened")
            << qint64(2) << qint64(0) << qint64(2) << true << true << false << qint64(2) << qint64(2);
        // The reverse of the row above: the stored badge count of 2 keeps the badge off, while
        // msgCount 0 differs from 2 and still brings up the dialog.
        QTest::newRow("opened, not shown")
            << qint64(0) << qint64(2) << qint64(2) << true << false << true << qint64(2) << qint64(2);
        QTest::newRow("seen both") << qint64(2) << qint64(2) << qint64(2) << true << false << false << qint64(2)
                                   << qint64(2);
        // A lower count is news too. 2 differs from the stored 3, so dialog and badge both appear
        // and 2 replaces 3.
        QTest::newRow("3 to 2 is new") << qint64(3) << qint64(3) << qint64(2) << true << true << true << qint64(2)
                                       << qint64(2);
        // Cut to 32 bits, 5,000,000,000 would become 705,032,704, so a narrowing on the way to or
        // from the store would show up as a wrong stored value.
        const qint64 big = 5'000'000'000; // beyond 32 bits
        QTest::newRow("seen both, beyond 32 bits") << big << big << big << true << false << false << big << big;
        QTest::newRow("new, beyond 32 bits") << qint64(0) << qint64(0) << big << true << true << true << big << big;
    }
    void messageStates()
    {
        QFETCH(qint64, msgCount);
        QFETCH(qint64, msgCountBadge);
        QFETCH(qint64, count);
        QFETCH(bool, button);
        QFETCH(bool, badge);
        QFETCH(bool, dialogAtStart);
        QFETCH(qint64, storedMsgCount);
        QFETCH(qint64, storedBadgeAfterClick);
        standIn->notices = {message(count)};
        auto m = start();
        // Written after the start and before the notices are loaded, because the preferences still
        // hold what the previous row left behind.
        m.main->prefs()->setInteger("msgCount", msgCount);
        m.main->prefs()->setInteger("msgCountBadge", msgCountBadge);
        // The spies are attached only now, so that signals sent during start-up are not counted.
        QSignalSpy dialogs(m.remote.get(), &RemoteController::dialogRequested);
        QSignalSpy updates(m.remote.get(), &Controller::updated);
        QCoro::waitFor(m.remote->loadNotices("message"));
        QCOMPARE(m.remote->hasMessage(), button);
        QCOMPARE(m.remote->hasUnreadMessage(), badge);
        QCOMPARE(messageDialogs(dialogs).size(), dialogAtStart ? 1 : 0);
        // The dialog that comes up by itself at start cannot be dismissed lightly; the one asked
        // for with the button, further down, can.
        if (dialogAtStart)
            QCOMPARE(messageDialogs(dialogs).first().value("dismissible").toBool(), false);
        QCOMPARE(m.main->prefs()->integer("msgCount"), storedMsgCount);
        QCOMPARE(updates.size(), button ? 1 : 0);
        // Without a button there is nothing to click, so the rows with counts 0 and -1 end here.
        if (!button)
            return;
        // Drops the dialog shown at start, so that the single one expected below can only come
        // from the click.
        dialogs.clear();
        QCoro::waitFor(m.remote->showMessage());
        QCOMPARE(messageDialogs(dialogs).size(), 1);
        QCOMPARE(messageDialogs(dialogs).first().value("dismissible").toBool(), true);
        QCOMPARE(messageDialogs(dialogs).first().value("title").toString(), QString("News"));
        QCOMPARE(m.main->prefs()->integer("msgCountBadge"), storedBadgeAfterClick);
        // A click turns off the badge but leaves the button, so the notice can be opened again.
        QVERIFY(!m.remote->hasUnreadMessage());
        QVERIFY(m.remote->hasMessage());
    }

    // The counters are read back from the file at the next start: a notice
    // shown at start is not shown again, and one opened from the button
    // keeps its badge off.
    void countersSurviveARestart_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("opened"); // from the button, in the first run
        QTest::newRow("shown at start, closed") << qint64(2) << false;
        QTest::newRow("opened from the button") << qint64(2) << true;
        QTest::newRow("beyond 32 bits") << qint64(5'000'000'000) << true;
    }
    // Three stages: a first run that shows the notice and perhaps opens it, a look at the stored
    // file, then further runs that must take their state from that file.
    void countersSurviveARestart()
    {
        QFETCH(qint64, count);
        QFETCH(bool, opened);
        standIn->notices = {message(count)};
        {
            // The block destroys the controllers at its end, so the checks that follow see what
            // was stored and not what was held in memory.
            auto m = start();
            m.main->prefs()->setInteger("msgCount", 0);
            m.main->prefs()->setInteger("msgCountBadge", 0);
            QSignalSpy dialogs(m.remote.get(), &RemoteController::dialogRequested);
            QCoro::waitFor(m.remote->loadNotices("message"));
            QCOMPARE(messageDialogs(dialogs).size(), 1);
            if (opened)
                QCoro::waitFor(m.remote->showMessage());
        } // the program ends
        {
            // A separate store on the same file reads the counters without a controller in
            // between.
            const PreferenceStore file(PreferenceStore::defaultFileName(), nullptr);
            QCOMPARE(file.integer("msgCount"), count);
            QCOMPARE(file.integer("msgCountBadge"), opened ? count : 0);
        }
        // If the notice was opened in the first run, one further start is enough and the loop
        // breaks. Otherwise the first pass expects the badge on and opens the notice, and the
        // second pass expects it off.
        for (int run = 0; run < 2; ++run) {
            auto m = start();
            QSignalSpy dialogs(m.remote.get(), &RemoteController::dialogRequested);
            QCoro::waitFor(m.remote->loadNotices("message"));
            QVERIFY(messageDialogs(dialogs).isEmpty()); // closed stays closed
            QVERIFY(m.remote->hasMessage());
            QCOMPARE(m.remote->hasUnreadMessage(), !opened);
            if (opened)
                break;
            QCoro::waitFor(m.remote->showMessage()); // opened now: off from the next start on
            opened = true;
        }
    }

    // A promotion comes up at each start although its count stays at 5, so it is not remembered
    // the way a message is. It does not bring up the notice button either.
    void promotionAtEveryStartAndOddNotices()
    {
        standIn->notices = {{{"msg_type", "promotion"}, {"count", 5}, {"title", "Promo"}}};
        for (int run = 0; run < 2; ++run) {
            auto m = start();
            QSignalSpy dialogs(m.remote.get(), &RemoteController::dialogRequested);
            QCoro::waitFor(m.remote->loadNotices("promotion"));
            QCoro::waitFor(m.remote->loadNotices("message"));
            QCOMPARE(messageDialogs(dialogs).size(), 1);
            QCOMPARE(messageDialogs(dialogs).first().value("title").toString(), QString("Promo"));
            QVERIFY(!m.remote->hasMessage());
            QVERIFY(log.contains("Error fetching message: Exception: No message found for the specified type"));
        }
        standIn->notices = {message(nullptr)}; // no count: counts as 0
        auto m = start();
        QCoro::waitFor(m.remote->loadNotices("message"));
        QVERIFY(!m.remote->hasMessage());
        // The same controller loads again. 2.0 equals a whole number but is sent as a real one,
        // and that is enough to fail the read with status "error".
        standIn->notices = {message(2.0)}; // a real number: the notice cannot be read
        QCoro::waitFor(m.remote->loadNotices("message"));
        QVERIFY(!m.remote->hasMessage());
        QCOMPARE(m.remote->messageModel()->status, QString("error"));
        QVERIFY(log.last().startsWith("Error fetching message: "));
    }

    // The button reads the notice afresh on each click. If it has been withdrawn since the load,
    // the button disappears with one update and no dialog opens.
    void buttonHiddenWhenTheNoticeIsGone()
    {
        standIn->notices = {message(4)};
        auto m = start();
        QCoro::waitFor(m.remote->loadNotices("message"));
        QVERIFY(m.remote->hasMessage());
        standIn->notices.clear();
        QSignalSpy updates(m.remote.get(), &Controller::updated);
        QSignalSpy dialogs(m.remote.get(), &RemoteController::dialogRequested);
        QCoro::waitFor(m.remote->showMessage());
        QVERIFY(!m.remote->hasMessage());
        QCOMPARE(updates.size(), 1);
        QVERIFY(messageDialogs(dialogs).isEmpty());
        QVERIFY(log.contains("No message found"));
        // The override answers instead of the notices, so the notice put back on the next line
        // does not get through, and the button stays hidden.
        standIn->override = HttpResponse::text("<html>down</html>", "text/html", 502); // unreachable
        standIn->notices = {message(4)};
        QCoro::waitFor(m.remote->loadNotices("message"));
        QCoro::waitFor(m.remote->showMessage());
        QVERIFY(!m.remote->hasMessage());
        QVERIFY(log.last().startsWith("Appwrite error: <html>down</html>"));
        standIn->override.reset();
    }

    // The playlist is asked for while the configuration is still awaited, and
    // shown only once the configuration has been read.
    void playlistLoadsWhileTheConfigurationIsAwaited()
    {
        // The playlist gets a server of its own, so the override that delays the backend does not
        // touch it.
        LoopbackServer playlists;
        playlists.setHandler([](const HttpRequest &) {
            // The client closes the connection once it has read the whole answer.
            HttpResponse r = HttpResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://s/1\n", "audio/x-mpegurl");
            r.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            return r;
        });
        QVERIFY(playlists.start());
        const QByteArray closedBase = qgetenv("TELVANTO_PLAYLIST_BASE_URL");
        qputenv("TELVANTO_PLAYLIST_BASE_URL", playlists.baseUrl().toUtf8());
        // The read has no deadline of its own: an answer three seconds late.
        HttpResponse late = AppwriteStandIn::error(503, "general_unavailable", "later");
        // These three seconds are the window for the checks below: the playlist must be fetched
        // and its connection closed before the configuration's answer begins.
        late.headDelayMs = 3000;
        standIn->override = late;
        // Built by hand instead of through start(), so that the test holds the onInit() task and
        // can look at the controllers while it is suspended.
        MainWithRemote m;
        QSignalSpy dialogs(m.main.get(), &MainController::dialogRequested);
        QSignalSpy remoteDialogs(m.remote.get(), &RemoteController::dialogRequested);
        auto init = m.main->onInit();
        QTRY_COMPARE(playlists.requestCount("/iptv/index.m3u"), 1);
        QTRY_COMPARE(playlists.openConnections(), 0); // the playlist has arrived, and waits
        QVERIFY(!m.remote->remoteModel().has_value());
        QVERIFY(m->isLoading());
        QVERIFY(m->channels().isEmpty());
        QCoro::waitFor(std::move(init));
        standIn->override.reset();
        // The environment belongs to the whole process, so the former address is put back for the
        // tests that follow.
        qputenv("TELVANTO_PLAYLIST_BASE_URL", closedBase);
        QVERIFY(m.remote->remoteModel().has_value());
        // The configuration read ended in a 503, yet the channel is shown and no dialog appears:
        // the playlist waits for the read to finish, not to succeed.
        QCOMPARE(m->channels().size(), 1);
        QVERIFY(!m->isLoading());
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(remoteDialogs.count(), 0);
    }

    // Closing while the backend keeps both lookups waiting: they end with the
    // controller, quietly, instead of staying suspended with their memory.
    void lookupsEndWhenTheControllerGoes()
    {
        // Started before the override is set, since start-up itself reads from the backend and
        // would wait for an answer that does not come.
        auto m = start();
        HttpResponse hang = HttpResponse::text("{\"total\":0,\"documents\":[]}", "application/json");
        hang.neverAnswer = true;
        standIn->override = hang;
        // A guard and not a last line, because a failed check returns early and would leave the
        // silent answer in place for the next test.
        auto restore = qScopeGuard([this] { standIn->override.reset(); });
        server.clearRequests();
        // The tasks are kept in local variables that outlive the controllers, so they can be asked
        // afterwards whether they ended. Two requests at the server show that both are waiting for
        // an answer.
        QCoro::Task<> lookup = m.remote->loadNotices("message");
        QCoro::Task<> shown = m.remote->showMessage();
        QTRY_COMPARE(server.requests().size(), 2);
        QVERIFY(!lookup.isReady());
        log.clear();
        // The main controller goes first, because it works with the remote one. No event loop runs
        // between the resets and the checks, so the tasks must finish during the destruction
        // itself.
        m.main.reset();
        m.remote.reset();
        QVERIFY(lookup.isReady());
        QVERIFY(shown.isReady());
        QCOMPARE(log, QStringList()); // no failure reported for a read the program gave up itself
    }

    void homeControllerStartsBothLookups()
    {
        // Count 1 brings up the message dialog as long as the stored msgCount is not already 1.
        // Together with the promotion, that makes the two dialogs expected below.
        standIn->notices = {message(1), {{"msg_type", "promotion"}, {"count", 1}}};
        auto *remote = ControllerRegistry::instance().put(new RemoteController(nullptr));
        ControllerRegistry::instance().put(new MainController(remote, nullptr));
        // Nothing here calls onInit(): putting the controllers into the registry sets their
        // start-up going. It has to be over before the requests are cleared, or its own reads
        // would be counted.
        QTRY_VERIFY(remote->remoteModel().has_value()); // its start-up has read the configuration
        QSignalSpy dialogs(remote, &RemoteController::dialogRequested);
        server.clearRequests();
        auto *home = ControllerRegistry::instance().put(new HomeController(remote, nullptr));
        QTest::qWait(100);                     // a quiet time on purpose: nothing is asked for
        QCOMPARE(server.requests().size(), 0); // created, but its page is not shown
        home->pageShown();
        QTRY_COMPARE(server.requests().size(), 2); // onReady, on a later turn of the loop
        QTRY_COMPARE(messageDialogs(dialogs).size(), 2);
        QVERIFY(remote->hasMessage());
        // The registry outlives the test, so it is emptied here and the next test does not meet
        // these controllers.
        ControllerRegistry::instance().clear();
    }

    // "opened" is the address the opener receives, empty if it must not be asked. "errorText" is
    // the message of the one dialog expected, empty if there must be none.
    void links_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<bool>("openerAccepts");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("site opened") << "site" << QByteArray("https://maker.example/") << true
                                     << "https://maker.example/"
                                     << "";
        QTest::newRow("site refused") << "site" << QByteArray("https://maker.example/") << false
                                      << "https://maker.example/"
                                      << "Could not launch browser";
        // The opener would accept, but the scheme is checked before it is asked. The user sees the
        // same message as when the opener refuses.
        QTest::newRow("site not a web link") << "site" << QByteArray("file:///etc/passwd") << true << ""
                                             << "Could not launch browser";
        QTest::newRow("telegram refused") << "telegram" << QByteArray("https://t.me/x") << false << "https://t.me/x"
                                          << "Could not launch browser";
        QTest::newRow("update with a command scheme") << "update" << QByteArray("javascript:alert(1)") << true << ""
                                                      << "Could not launch browser";
        // The bracket of the IPv6 host is not closed, so this is no valid address. Unlike the
        // refused scheme above, it ends without a dialog.
        QTest::newRow("update that cannot be parsed: nothing")
            << "update" << QByteArray("http://[::1/update") << true << ""
            << "";
        // The mail address does not come from the configuration, so no link is given and the
        // document holds only the version.
        QTest::newRow("email refused") << "email" << QByteArray() << false << "mailto:dev@kesmor.dev?subject=Telvanto"
                                       << "Could not send email";
        QTest::newRow("email opened") << "email" << QByteArray() << true << "mailto:dev@kesmor.dev?subject=Telvanto"
                                      << "";
    }
    void links()
    {
        QFETCH(QString, which);
        QFETCH(QByteArray, link);
        QFETCH(bool, openerAccepts);
        QFETCH(QString, opened);
        QFETCH(QString, errorText);
        // Made anew for each row, so that no address from the row before remains. The link then
        // goes into all three members, and "which" decides the one that is used.
        standIn->config = nlohmann::ordered_json{{"version", "1.0.0"}};
        if (!link.isEmpty()) {
            (*standIn->config)["dev_site_url"] = link.toStdString();
            (*standIn->config)["telegram_url"] = link.toStdString();
            (*standIn->config)["update_url"] = link.toStdString();
        }
        auto m = start();
        QStringList seen;
        // Takes the place of the system's opener, so nothing is really launched; it notes the
        // address and answers as the row says.
        m.remote->setUrlOpener([&](const QUrl &u) {
            seen << u.toString();
            return openerAccepts;
        });
        QSignalSpy dialogs(m.remote.get(), &RemoteController::dialogRequested);
        if (which == "site")
            m.remote->showDevSite();
        else if (which == "telegram")
            m.remote->openTelegram();
        else if (which == "update")
            m.remote->downloadUpdate();
        else
            m.remote->sendEmail();
        // Compared directly after the call, without waiting, so the opener must have been asked
        // within the call itself.
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList{opened});
        if (errorText.isEmpty()) {
            QVERIFY(dialogs.isEmpty());
        } else {
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs.first().at(0).toMap().value("message").toString(), errorText);
        }
    }
};

// No GUI application is needed, but the event loop of the core application is: the loopback server
// and the awaited reads run on it.
QTEST_GUILESS_MAIN(TestRemoteConfigNotices)
#include "tst_remote_config_notices.moc"
