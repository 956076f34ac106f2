#include "catalogue/list_copies.h"
#include "controller_helpers.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "controllers/remote_controller.h"
#include "controllers/source_controller.h"
#include "file_open_watch.h"
#include "base/package_info.h"
#include "loopback_server.h"
#include "platform/logo_provider.h"
#include "platform/logo_thumbnails.h"
#include "test_pictures.h"
#include "themes/theme.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QImage>
#include <QImageReader>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// The real program in a real window: splash, home layout, error dialog,
// window options and the sidebar as a user drives it.
class TestAppWindow : public QObject
{
    Q_OBJECT
    LoopbackServer server;
    LoopbackServer feedback;
    bool failPlaylist = false;
    bool stallPlaylist = false;
    bool manyRows = false;  // 14,000 channels, each with a logo of its own
    bool logoCases = false; // one channel per kind of logo answer
    // Answers of the test server, then addresses that are not on the web.
    static inline const QStringList kLogoCases = {"image", "404",  "empty", "html", "truncated", "huge", "corrupt",
                                                  "giant", "wide", "file",  "qrc",  "data",      "ftp"};
    QTemporaryDir localFolder; // a picture on the disk, named by the "file" logo

    static QByteArray playlist(const QString &base, const QByteArray &tag)
    {
        QByteArray out = "#EXTM3U\n";
        const char *rows[][2] = {{"News", "BBC One"},
                                 {"music", "My bbc"},
                                 {"News", "CNN"},
                                 {"", "Plain"},
                                 {"Sports", "A very long channel name that never wraps to a second line"}};
        int n = 0;
        for (const auto &r : rows) {
            ++n;
            out += "#EXTINF:-1 tvg-logo=\"" + base.toUtf8() + "/logo/" + QByteArray::number(n) +
                   ".png\" group-title=\"" + r[0] + "\"," + r[1] + "\n" + base.toUtf8() + "/" + tag + "/" +
                   QByteArray::number(n) + "\n";
        }
        return out;
    }

    static QByteArray longPlaylist(const QString &base)
    {
        QByteArray out = "#EXTM3U\n";
        for (int n = 0; n < 14000; ++n)
            out += "#EXTINF:-1 tvg-logo=\"" + base.toUtf8() + "/many/" + QByteArray::number(n) +
                   ".png\" group-title=\"G\",Channel " + QByteArray::number(n) + "\n" + base.toUtf8() + "/stream/" +
                   QByteArray::number(n) + "\n";
        return out;
    }

    QString localLogo() const { return localFolder.filePath("logo.png"); }

    // Every one a picture that would show if the loader took it.
    QString logoAddress(const QString &name) const
    {
        if (name == "file")
            return QUrl::fromLocalFile(localLogo()).toString();
        if (name == "qrc")
            return "qrc:/test/logo.svg";
        if (name == "data")
            return "data:image/png;base64," + QString::fromLatin1(TestPictures::png(Qt::darkCyan).toBase64());
        if (name == "ftp")
            return "ftp://127.0.0.1:" + QString::number(server.serverPort()) + "/case/ftp";
        return server.baseUrl() + "/case/" + name;
    }

    QByteArray logoCasePlaylist(const QString &base) const
    {
        QByteArray out = "#EXTM3U\n";
        for (const QString &c : kLogoCases)
            out += "#EXTINF:-1 tvg-logo=\"" + logoAddress(c).toUtf8() + "\"," + c.toUtf8() + "\n" + base.toUtf8() +
                   "/stream/" + c.toUtf8() + "\n";
        return out;
    }

    static const QByteArray &giantPng()
    {
        static const QByteArray bytes = TestPictures::blankPng(30000, 30000);
        return bytes;
    }

    static HttpResponse logoCase(const QByteArray &name)
    {
        const QByteArray picture = TestPictures::png(Qt::darkCyan);
        if (name == "image")
            return HttpResponse::text(picture, "image/png");
        if (name == "404")
            return HttpResponse::text(picture, "image/png", 404);
        if (name == "empty")
            return HttpResponse::text("", "image/png");
        if (name == "html")
            return HttpResponse::text("<!doctype html><p>Not here</p>", "text/html");
        if (name == "huge")
            return HttpResponse::text(picture + QByteArray(9 * 1024 * 1024, 'x'), "image/png");
        if (name == "corrupt")
            return HttpResponse::text(picture.left(40) + QByteArray(400, 'x'), "image/png");
        if (name == "giant") // 30,000 x 30,000 pixels in some 100 kB
            return HttpResponse::text(giantPng(), "image/png");
        if (name == "wide") // 30,000 x 1,000 in 4 kB, which Qt alone would decode: 120 MB
            return HttpResponse::text(TestPictures::blankPng(30000, 1000), "image/png");
        HttpResponse cut = HttpResponse::text(picture, "image/png"); // "truncated"
        cut.truncateBodyAt = picture.size() / 2;
        return cut;
    }

    int logoFetches(int below = INT_MAX) const
    {
        int n = 0;
        for (const HttpRequest &r : server.requests())
            if (r.path.startsWith("/many/") && r.path.mid(6).split('.').first().toInt() < below)
                ++n;
        return n;
    }

    MainController *main() const { return ControllerRegistry::instance().find<MainController>(); }

    QString logoFolder() const { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/logos"; }
    QString firstLogo() const { return server.baseUrl() + "/logo/1.png"; }

    // A run of the program until the first row's logo is shown.
    void showTheFirstLogo()
    {
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(RunningApp::imageStatus(app.logoFor(firstLogo())), 1, 10000); // Image.Ready
    }

    // A visible delegate showing this text (menus, lists).
    static QQuickItem *itemWithText(const RunningApp &app, const QString &text)
    {
        for (QObject *o : app.all())
            if (auto *item = qobject_cast<QQuickItem *>(o); item && item->isVisible() &&
                                                            item->property("text").toString() == text &&
                                                            item->inherits("QQuickAbstractButton"))
                return item;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        server.setHandler([this](const HttpRequest &r) {
            if (r.path.startsWith("/iptv/")) {
                if (failPlaylist)
                    return HttpResponse::text("gone", "text/plain", 404);
                HttpResponse ok = HttpResponse::text(manyRows    ? longPlaylist(server.baseUrl())
                                                     : logoCases ? logoCasePlaylist(server.baseUrl())
                                                                 : playlist(server.baseUrl(), r.path.mid(6)),
                                                     "audio/x-mpegurl");
                ok.headDelayMs = stallPlaylist ? 1500 : 0;
                return ok;
            }
            if (r.path.startsWith("/many/")) {
                HttpResponse logo = HttpResponse::text(
                    TestPictures::png(QColor::fromHsv(r.path.size() * 40 % 360, 200, 230)), "image/png");
                logo.headDelayMs =
                    r.path.mid(6).split('.').first().toInt() < 100 ? 1500 : 0; // the first rows' are slow
                return logo;
            }
            if (r.path.startsWith("/case/"))
                return logoCase(r.path.mid(6));
            if (r.path.startsWith("/drip/")) { // a logo server that holds its connection
                HttpResponse slow = HttpResponse::text(TestPictures::png(Qt::darkCyan), "image/png");
                slow.dripIntervalMs = 200;
                return slow;
            }
            if (r.path.startsWith("/big/")) // 7 MB each, under the logos' limit
                return HttpResponse::text(TestPictures::png(Qt::darkCyan) + QByteArray(7 << 20, 'x'), "image/png");
            if (r.path == "/own.m3u") // a playlist of the user's
                return HttpResponse::text("#EXTM3U\n"
                                          "#EXTINF:-1 group-title=\"Films\",Own One\nhttp://127.0.0.1:9/own1.ts\n"
                                          "#EXTINF:-1 group-title=\"Music\",Own Two\nhttp://127.0.0.1:9/own2.ts\n",
                                          "audio/x-mpegurl");
            if (r.path == "/logo/2.png")
                return HttpResponse::notFound(); // this one shows the live-TV icon
            if (r.path.startsWith("/logo/"))
                return HttpResponse::text(TestPictures::png(QColor::fromHsv(r.path.at(6) * 40 % 360, 200, 230)),
                                          "image/png");
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        QFile local(localLogo());
        QVERIFY(local.open(QIODevice::WriteOnly) && local.write(TestPictures::png(Qt::darkCyan)) > 0);
    }

    void splashThenHome()
    {
        stallPlaylist = true; // long enough to see the splash
        auto restore = qScopeGuard([this] { stallPlaylist = false; });
        RunningApp app;
        QVERIFY(app.window());
        QTRY_VERIFY(app.findVisible("splash"));
        QCOMPARE(app.find<QQuickItem>("splashText")->property("text").toString(), QString("loading playlist..."));
        // Sizes in logical pixels; the groups with a quarter of the free
        // height above and below and half between; a spinner of radius 10.
        QCOMPARE(app.find<QQuickItem>("splashText")->property("font").value<QFont>().pixelSize(), 16);
        QCOMPARE(app.find<QQuickItem>("splashIcon")->height(), 100.0);
        QCOMPARE(app.find<QQuickItem>("splashIndicator")->width(), 20.0);
        {
            QQuickItem *title = app.find<QQuickItem>("splashTitle"), *loading = app.find<QQuickItem>("splashLoading");
            const double free = app.window()->height() - title->height() - loading->height();
            QCOMPARE(title->y(), free / 4);
            QCOMPARE(loading->y() - title->y() - title->height(), free / 2);
        }
        app.screenshot("splash");
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        QVERIFY(!app.findVisible("splash"));
        QVERIFY(app.findVisible("sidebar"));
        QCOMPARE(app.findVisible("sidebar")->width(), 300.0);
        QVERIFY(app.findVisible("videoPlug"));
        // Window options.
        QCOMPARE(app.window()->title(), QString("Telvanto"));
        QCOMPARE(app.window()->minimumSize(), QSize(1200, 600));
        QCOMPARE(app.window()->size(), QSize(1200, 600));
        QVERIFY(app.window()->flags() & Qt::FramelessWindowHint);
        // No notice: only About and Feedback in the footer.
        QVERIFY(!app.findVisible("noticeButton"));
        QVERIFY(app.findVisible("aboutButton"));
        QVERIFY(app.findVisible("feedbackButton"));
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("liveTvIcon"), 5000); // the logo answering 404
        app.screenshot("home-" + QString(Theme::instance()->dark() ? "dark" : "light"));
    }

    // A start with the list kept from an earlier run and the server down:
    // the kept list at once, a quiet mark with its date, no error dialog;
    // the mark goes when the list is reloaded from the server.
    void keptListShownOffline()
    {
        const QString url = MainController::originOf(MainController::ListMode::AllChannels).url;
        const QDateTime keptAt(QDate(2026, 3, 1), QTime(14, 30), Qt::UTC);
        QVERIFY(ListCopies(ListCopies::defaultFolder())
                    .store(url, playlist(server.baseUrl(), "index.m3u"), "audio/x-mpegurl", {}, keptAt));
        failPlaylist = true;
        auto restore = qScopeGuard([this] { failPlaylist = false; });
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        QTRY_VERIFY(app.findVisible("offlineMark"));
        QCOMPARE(app.findVisible("offlineMark")->property("text").toString(),
                 "offline, list from " + QLocale().toString(keptAt.toLocalTime(), QLocale::ShortFormat));
        QTRY_VERIFY(itemWithText(app, "BBC One") || app.findVisible("channelRow"));
        QCOMPARE(ControllerRegistry::instance().find<MainController>()->channels().size(), 5);
        QVERIFY(!app.findObject("errorDialog") || !app.findObject("errorDialog")->property("visible").toBool());
        app.screenshot("offline-mark");

        failPlaylist = false;
        RunningApp::click(app.findVisible("reloadButton"));
        QTRY_VERIFY(!app.findVisible("offlineMark"));
    }

    void failedFirstDownloadKeepsTheSplash_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("Close") << true;
        QTest::newRow("click beside") << false;
    }
    void failedFirstDownloadKeepsTheSplash()
    {
        QFETCH(bool, byCloseButton);
        failPlaylist = true;
        auto restore = qScopeGuard([this] { failPlaylist = false; });
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(
            app.findObject("errorDialog") && app.findObject("errorDialog")->property("opened").toBool(), 10000);
        QPointer<QObject> dialog = app.findObject("errorDialog");
        QCOMPARE(app.find<QQuickItem>("errorMessage")->property("text").toString(),
                 QString("An error occurred while loading the playlist."));
        app.screenshot("error-over-splash");
        if (byCloseButton)
            RunningApp::click(app.findVisible("errorClose"));
        else
            app.clickAt({5, 5});
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        QTest::qWait(300); // a quiet moment on purpose: the splash stays after the dialog has gone
        QVERIFY(app.findVisible("splash"));
        QCOMPARE(app.find<QQuickItem>("splashText")->property("text").toString(), QString("loading playlist..."));
        QVERIFY(main()->isLoading());
    }

    // A playlist of the user's, driven from the window: added through the
    // mode menu's "Add playlist…", listed under its name with its groups,
    // renamed and removed from its own menu.
    void ownPlaylistFromTheWindow()
    {
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        MainController *m = main();
        auto *sources = ControllerRegistry::instance().find<SourceController>();
        QVERIFY(sources);
        QWindow *w = app.window();
        auto dialogShown = [&app](const char *name) {
            QObject *dialog = app.findObject(name);
            return dialog && dialog->property("opened").toBool();
        };
        auto chooseInMenu = [&app](const char *menu, const QString &entry) {
            // A dialog still fading out takes the click meant for the menu's button.
            QTRY_VERIFY(!app.anyPopupVisible());
            RunningApp::click(app.findVisible(menu));
            QTRY_VERIFY(itemWithText(app, entry));
            QVERIFY(RunningApp::waitForOpenPopup(itemWithText(app, entry)));
            RunningApp::click(itemWithText(app, entry));
        };

        chooseInMenu("modeMenu", QString::fromUtf8("Add playlist…"));
        QTRY_VERIFY(dialogShown("sourceDialog"));
        RunningApp::click(app.findVisible("sourceName"));
        const auto type = [w](const QString &text) {
            for (QChar c : text)
                QTest::keyClick(w, c.toLatin1());
        };
        type("Mine");
        RunningApp::click(app.findVisible("sourceLocation"));
        type(server.baseUrl() + "/own.m3u");
        app.screenshot("source-dialog");
        RunningApp::click(app.findVisible("sourceSave"));
        QTRY_VERIFY(!dialogShown("sourceDialog"));
        QTRY_COMPARE(channelNames(m->channels()), (QStringList{"Own One", "Own Two"}));
        QTRY_COMPARE(app.findVisible("modeMenu")->property("displayText").toString(), QString("Mine"));
        QTRY_VERIFY(app.findVisible("sourceBar"));
        QTRY_VERIFY(app.findVisible("channelsView"));
        app.screenshot("source-shown");

        chooseInMenu("sourceMenuButton", "Rename…");
        QTRY_VERIFY(dialogShown("renameSourceDialog"));
        QQuickItem *field = app.findVisible("renameField");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        type("Films and Music");
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_COMPARE(app.findVisible("modeMenu")->property("displayText").toString(), QString("Films and Music"));
        QCOMPARE(sources->sources().constFirst().name, QString("Films and Music"));

        chooseInMenu("sourceMenuButton", "Remove…");
        QTRY_VERIFY(dialogShown("removeSourceDialog"));
        RunningApp::click(app.findVisible("removeConfirm"));
        QTRY_COMPARE(app.findVisible("modeMenu")->property("displayText").toString(), QString("All Channels"));
        QVERIFY(sources->sources().isEmpty());
        QTRY_VERIFY(!app.findVisible("sourceBar"));
    }

    void sidebarAsAUserDrivesIt()
    {
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        MainController *m = main();
        QWindow *w = app.window();

        // Mode menu: choose "Categories".
        RunningApp::click(app.findVisible("modeMenu"));
        QTRY_VERIFY(itemWithText(app, "Categories"));
        QVERIFY(RunningApp::waitForOpenPopup(itemWithText(app, "Categories")));
        RunningApp::click(itemWithText(app, "Categories"));
        QTRY_VERIFY(app.findVisible("categoriesView"));
        QTRY_VERIFY(!itemWithText(app, "Languages")); // the menu has closed
        QTRY_COMPARE(m->categories(), (QStringList{"", "News", "Sports", "music"}));
        QCOMPARE(m->listMode(), MainController::ListMode::Categories);
        app.screenshot("categories");
        // A rebuilt sidebar (a notice arrived) shows the mode chosen in its menu.
        ControllerRegistry::instance().find<RemoteController>()->update("sidebar");
        QTRY_COMPARE(app.findVisible("modeMenu")->property("currentIndex").toInt(), 1);
        QCOMPARE(app.findVisible("modeMenu")->property("displayText").toString(), QString("Categories"));
        QTRY_VERIFY(app.findVisible("categoriesView"));

        // Choose the group "News".
        QTRY_VERIFY(itemWithText(app, "News"));
        RunningApp::click(itemWithText(app, "News"));
        QTRY_VERIFY(app.findVisible("channelsView"));
        QCOMPARE(channelNames(m->channels()), (QStringList{"BBC One", "CNN"}));

        // Type in the search box, then clear it with its button.
        RunningApp::click(app.findVisible("searchBox"));
        for (char c : QByteArray("bbc"))
            QTest::keyClick(w, c);
        QTRY_COMPARE(channelNames(m->channels()), QStringList{"BBC One"});
        RunningApp::click(app.findVisible("searchClear"));
        QTRY_COMPARE(channelNames(m->channels()), (QStringList{"BBC One", "CNN"}));
        QCOMPARE(app.find<QQuickItem>("searchBox")->property("text").toString(), QString());

        // Favourites: the remove menu in the favourites list only.
        QVERIFY(!app.findVisible("rowMenuButton"));
        m->lists()->setFavorites({m->cacheFor("All Channels").at(0), m->cacheFor("All Channels").at(2)});
        RunningApp::click(app.findVisible("segment_Favorites"));
        QTRY_VERIFY(!m->isBrowseMode());
        QTRY_VERIFY(!app.findVisible("searchBox"));
        QTRY_VERIFY(app.findVisible("rowMenuButton"));
        app.screenshot("favourites");
        QList<QQuickItem *> menuButtons;
        for (QQuickItem *b : app.findAll<QQuickItem>("rowMenuButton"))
            if (b->isVisible())
                menuButtons << b;
        std::sort(menuButtons.begin(), menuButtons.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QCOMPARE(menuButtons.size(), 2);
        RunningApp::click(menuButtons.first()); // the first row: BBC One
        QTRY_VERIFY(app.findVisible("removeFromFavorites"));
        QVERIFY(RunningApp::waitForOpenPopup(app.findVisible("removeFromFavorites")));
        app.screenshot("favourites-menu");
        RunningApp::click(app.findVisible("removeFromFavorites"));
        QTRY_COMPARE(channelNames(m->channels()), QStringList{"CNN"});
        QCOMPARE(m->lists()->favorites().size(), 1);
        QCOMPARE(m->lists()->favorites().first()->name(), QString("CNN"));

        // Back to browsing: "All Channels" with its whole list.
        RunningApp::click(app.findVisible("segment_Search"));
        QTRY_VERIFY(m->isBrowseMode());
        QCOMPARE(m->selectedMode(), QString("All Channels"));
        QCOMPARE(m->channels().size(), 5);
        QTRY_VERIFY(app.findVisible("searchBox"));
    }

    void logosAreFetchedOnceAcrossRuns()
    {
        showTheFirstLogo(); // fetched now, or by an earlier run: once in all
        QCOMPARE(server.requestCount("/logo/1.png"), 1);
        // The next run shows it from the disk cache.
        showTheFirstLogo();
        QCOMPARE(server.requestCount("/logo/1.png"), 1);
    }

    // Once the window is up, a logo cache over its size loses the files
    // used the longest time ago.
    void logoCacheStaysWithinItsSize()
    {
        showTheFirstLogo(); // kept on disk
        const QString logos = logoFolder();
        const QDateTime threeDaysAgo = QDateTime::currentDateTimeUtc().addDays(-3);
        for (const QFileInfo &info : QDir(logos).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(threeDaysAgo, QFileDevice::FileModificationTime));
        }
        // Older than everything else, and alone past the limit.
        QFile stale(logos + "/stale");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        QVERIFY(stale.resize(LogoLoader::kDiskBudget.limitBytes));
        QVERIFY(stale.setFileTime(threeDaysAgo.addDays(-7), QFileDevice::FileModificationTime));
        stale.close();

        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(stale.fileName()), 10000);
        QVERIFY(!LogoLoader(logos).storedBytes(QUrl(firstLogo())).isEmpty()); // the rest fits
    }

    // A logo or a copy read from the disk counts as used, so pruning keeps
    // it. (A window of this process would take them from Qt's own cache of
    // pictures instead, so the readers are asked here directly.)
    void readLogosCountAsUsed()
    {
        QTemporaryDir folder;
        const QString address = server.baseUrl() + "/logo/3.png";
        {
            LogoLoader loader(folder.path());
            LogoImageProvider provider(&loader);
            std::unique_ptr<QQuickImageResponse> response(
                provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(44, 44)));
            QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        }
        LogoThumbnails::setFolder(folder.filePath("thumbnails"));
        QImage copy(40, 40, QImage::Format_ARGB32);
        copy.fill(Qt::red);
        LogoThumbnails::keep(QUrl(address), QSize(44, 44), copy);
        const QString copyFile = LogoThumbnails::path(QUrl(address), QSize(44, 44));
        QVERIFY(QFile::exists(copyFile));
        const QDateTime threeDaysAgo = QDateTime::currentDateTimeUtc().addDays(-3);
        const auto files = [&] { return QDir(folder.path()).entryInfoList(QDir::Files) << QFileInfo(copyFile); };
        QCOMPARE(files().size(), 2); // the logo and its copy
        for (const QFileInfo &info : files()) {
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(threeDaysAgo, QFileDevice::FileModificationTime));
        }
        QVERIFY(!LogoLoader(folder.path()).storedBytes(QUrl(address)).isEmpty());
        QSize read;
        QVERIFY(!LogoThumbnailProvider()
                     .requestImage("44x44/" + QString::fromLatin1(QUrl::toPercentEncoding(address)), &read, {})
                     .isNull());
        for (const QFileInfo &info : files()) {
            const QDateTime used = QFileInfo(info.filePath()).lastModified();
            QVERIFY2(used > threeDaysAgo.addDays(2), qPrintable(info.filePath() + ": " + used.toString(Qt::ISODate)));
        }
    }

    // Only a 200 answer from the web with a body that decodes as a picture
    // no larger than a logo shows and is kept; anything else shows the
    // live-TV icon, is asked for again in the next run if it was fetched,
    // and never fetched if its address is not http(s): no local file or
    // resource is read.
    void logoAnswers()
    {
        logoCases = true;
        auto restore = qScopeGuard([this] { logoCases = false; });
        FileOpenWatch localReads(localLogo());
        QVERIFY(localReads.ok());
        QVERIFY(!QImage(":/test/logo.svg").isNull()); // readable, if anything took it
        auto statusOf = [this](const RunningApp &app, const QString &name) {
            return RunningApp::imageStatus(app.logoFor(logoAddress(name)));
        };
        // Run 2 reads the logo's thumbnail, kept by run 1, at once.
        for (int run = 1; run <= 2; ++run) {
            RunningApp app;
            QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("channelsView"), RunningApp::kStartTimeoutMs);
            if (run == 2) {
                QQuickItem *image = app.logoFor(logoAddress("image"));
                QVERIFY(image);
                const QString source = image->property("source").toString();
                QVERIFY2(source.startsWith("image://logothumbnail/"), qPrintable(source));
                QCOMPARE(statusOf(app, "image"), 1); // ready as the list is
            }
            for (const QString &name : kLogoCases) {
                // Rows beyond the window's height are made once in view.
                QMetaObject::invokeMethod(app.findVisible("channelsView"), "positionViewAtIndex",
                                          Q_ARG(int, int(kLogoCases.indexOf(name))), Q_ARG(int, 4)); // Contain
                const int expected = name == "image" ? 1 : 3; // Image.Ready, Image.Error
                QTRY_VERIFY2_WITH_TIMEOUT(statusOf(app, name) == expected,
                                          qPrintable(name + ": " + QString::number(statusOf(app, name))), 10000);
                const bool web = logoAddress(name).startsWith(server.baseUrl());
                const int fetches = server.requestCount("/case/" + name.toUtf8());
                QVERIFY2(fetches == (name == "image" ? 1
                                     : web           ? run
                                                     : 0),
                         qPrintable(name + ": " + QString::number(fetches)));
            }
            app.screenshot("logo-answers");
        }
        QVERIFY(!localReads.touched());
    }

    // A picture declaring more than a logo's largest side is refused from
    // its header, before anything is decoded, whatever its format; one at
    // the limit is decoded at the size asked for.
    void logoSidesAreCheckedFirst_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<bool>("wholePicture"); // Qt alone would decode it, cheaply
        const int side = LogoLoader::kLargestSide;
        QTest::newRow("PNG at the limit") << TestPictures::blankPng(side, side) << QSize(side, side) << true;
        QTest::newRow("PNG one pixel wider") << TestPictures::blankPng(side + 1, 1) << QSize(side + 1, 1) << true;
        QTest::newRow("PNG 30,000 x 1,000") << TestPictures::blankPng(30000, 1000) << QSize(30000, 1000) << false;
        // (Qt's own limit on what it allocates, 128 MB, refuses this one too.)
        QTest::newRow("PNG 30,000 x 30,000") << giantPng() << QSize(30000, 30000) << false;
        const auto le = [](quint32 v, int n) {
            QByteArray b;
            for (int i = 0; i < n; ++i)
                b += char(v >> (8 * i));
            return b;
        };
        // Headers, a palette and a few bytes of pixels. (Qt itself refuses a
        // BMP of more than 16384 x 16384 pixels.)
        const QByteArray bmp = "BM" + le(78, 4) + le(0, 4) + le(62, 4) + le(40, 4) + le(8000, 4) + le(8000, 4) +
                               le(1, 2) + le(1, 2) + le(0, 4) + le(0, 4) + le(2835, 4) + le(2835, 4) + le(2, 4) +
                               le(2, 4) + QByteArray(8, '\0') + QByteArray(16, '\0');
        QTest::newRow("BMP 8,000 x 8,000") << bmp << QSize(8000, 8000) << false;
        const QByteArray gif = "GIF89a" + le(30000, 2) + le(30000, 2) + QByteArray("\x80\x00\x00", 3) +
                               QByteArray(6, '\0') + ',' + le(0, 4) + le(30000, 2) + le(30000, 2) + '\0' +
                               QByteArray("\x02\x02\x4c\x01\x00;", 6);
        QTest::newRow("GIF 30,000 x 30,000") << gif << QSize(30000, 30000) << false;
    }
    void logoSidesAreCheckedFirst()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, declared);
        QFETCH(bool, wholePicture);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        QCOMPARE(reader.size(), declared);
        if (wholePicture)
            QVERIFY(!reader.read().isNull());
        const QImage logo = decodeLogo(bytes, QSize(44, 44));
        if (declared.width() > LogoLoader::kLargestSide || declared.height() > LogoLoader::kLargestSide) {
            QVERIFY(logo.isNull());
        } else {
            QVERIFY(!logo.isNull());
            QVERIFY2(logo.width() <= 44 && logo.height() <= 44, qPrintable(QString::number(logo.width())));
        }
    }

    // A kept thumbnail is read back as kept; one that is spoilt, or larger
    // than its row, is dropped, so that the row asks the loader instead.
    void logoThumbnails()
    {
        QTemporaryDir folder;
        LogoThumbnails::setFolder(folder.path());
        const QUrl logo("http://127.0.0.1:9/logo.png");
        const QString id = "44x44/" + QString::fromLatin1(QUrl::toPercentEncoding(logo.toString()));
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::red);
        LogoThumbnails::keep(logo, QSize(44, 44), image);
        const QString file = LogoThumbnails::path(logo, QSize(44, 44));
        QVERIFY(QFile::exists(file));
        LogoThumbnailProvider provider;
        QSize size;
        QCOMPARE(provider.requestImage(id, &size, QSize(44, 44)).pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(size, QSize(40, 30));

        const QList<QByteArray> spoilt = {QByteArray("\x89PNG not an image"), QByteArray()};
        for (const QByteArray &bytes : spoilt) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            QVERIFY(provider.requestImage(id, &size, QSize(44, 44)).isNull());
            QVERIFY(!QFile::exists(file));
        }
        QImage(88, 88, QImage::Format_ARGB32).save(file, "png"); // not a thumbnail of this size
        QVERIFY(provider.requestImage(id, &size, QSize(44, 44)).isNull());
        QVERIFY(!QFile::exists(file));
        LogoThumbnails::keep(logo, QSize(44, 44), image); // made anew
        QVERIFY(!provider.requestImage(id, &size, QSize(44, 44)).isNull());
    }

    // A long run keeping new logos trims the disk cache again once it has
    // written kPruneAfterBytes, rather than at the next start only.
    void logoCacheTrimmedDuringALongRun_data()
    {
        QTest::addColumn<int>("logos"); // 7 MB each
        QTest::addColumn<bool>("trimmed");
        QTest::newRow("28 MB written: not yet") << 4 << false;
        QTest::newRow("35 MB written: trimmed") << 5 << true;
    }
    // Logos beyond the connections one server gets wait for their turn with
    // no clock running: behind six that hold their connections for longer
    // than a fetch may take to connect, the seventh still loads.
    void logosWaitingForTheirTurnAreNotTimedOut()
    {
        qputenv("TELVANTO_READ_LIMIT_SCALE", "0.1"); // 1 s to connect, 3 s in all
        auto restore = qScopeGuard([] { qunsetenv("TELVANTO_READ_LIMIT_SCALE"); });
        QTemporaryDir folder;
        LogoLoader loader(folder.path());
        LogoImageProvider provider(&loader);
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        auto ask = [&](const QString &path) {
            const QString address = server.baseUrl() + path;
            responses.emplace_back(
                provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(44, 44)));
            return responses.back().get();
        };
        std::vector<std::unique_ptr<QSignalSpy>> ended;
        for (int i = 0; i <= LogoLoader::kFetchesPerServer; ++i) {
            const QString path =
                i < LogoLoader::kFetchesPerServer ? "/drip/" + QString::number(i) + ".png" : QString("/logo/7.png");
            ended.push_back(std::make_unique<QSignalSpy>(ask(path), &QQuickImageResponse::finished));
        }
        for (const auto &spy : ended)
            QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 20000);
        QCOMPARE(responses.back()->errorString(), QString());
        QCOMPARE(server.requestCount("/logo/7.png"), 1);
        for (int i = 0; i < LogoLoader::kFetchesPerServer; ++i) // the slow ones ended at their own limit
            QVERIFY(!responses[i]->errorString().isEmpty());
    }

    void logoCacheTrimmedDuringALongRun()
    {
        QFETCH(int, logos);
        QFETCH(bool, trimmed);
        QTemporaryDir folder;
        QFile stale(folder.filePath("stale")); // older than the rest, and alone past the limit
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.resize(LogoLoader::kDiskBudget.limitBytes));
        QVERIFY(stale.setFileTime(QDateTime::currentDateTimeUtc().addDays(-10), QFileDevice::FileModificationTime));
        stale.close();
        LogoLoader loader(folder.path());
        LogoImageProvider provider(&loader);
        static int serial = 0;
        for (int i = 0; i < logos; ++i) {
            const QString address = server.baseUrl() + "/big/" + QString::number(++serial) + ".png";
            std::unique_ptr<QQuickImageResponse> response(
                provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(44, 44)));
            QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
            QVERIFY(!loader.storedBytes(QUrl(address)).isEmpty());
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCOMPARE(!QFile::exists(stale.fileName()), trimmed);
    }

    // The same for the row-size copies, every kPruneAfterBytes written.
    void thumbnailsTrimmedDuringALongRun()
    {
        QTemporaryDir folder;
        LogoThumbnails::setFolder(folder.path());
        QFile stale(folder.filePath("stale"));
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.resize(LogoThumbnails::kDiskBudget.limitBytes));
        QVERIFY(stale.setFileTime(QDateTime::currentDateTimeUtc().addDays(-10), QFileDevice::FileModificationTime));
        stale.close();
        // Noise does not compress: some 3 MB a copy.
        QImage noise(1000, 1000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
        qint64 written = 0;
        for (int i = 0; written <= 2 * LogoThumbnails::kPruneAfterBytes; ++i) {
            const QUrl logo("http://127.0.0.1:9/noise/" + QString::number(i));
            LogoThumbnails::keep(logo, QSize(1000, 1000), noise);
            written += QFileInfo(LogoThumbnails::path(logo, QSize(1000, 1000))).size();
            QVERIFY(written > 0);
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QVERIFY(!QFile::exists(stale.fileName()));
    }

    void onlyRowsInViewFetchLogos()
    {
        manyRows = true;
        auto restore = qScopeGuard([this] { manyRows = false; });
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("channelsView"), RunningApp::kStartTimeoutMs);
        QQuickItem *view = app.findVisible("channelsView");
        QCOMPARE(view->property("count").toInt(), 14000);
        // The first rows ask for their logos, which the server holds back:
        // the connections to it are all busy, and the other rows wait.
        QTRY_COMPARE(logoFetches(), 6); // Qt's six connections to one server
        const int firstRows = logoFetches();
        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/many/13999.png"), 1, 10000);
        // The rows scrolled away gave up their logos: the waiting fetches are
        // never sent, even once the slow answers have freed the connections:
        // a quiet time on purpose, longer than the server holds them.
        QTest::qWait(2000);
        QCOMPARE(logoFetches(100), firstRows);
        QTRY_COMPARE(RunningApp::imageStatus(app.logoFor(server.baseUrl() + "/many/13999.png")), 1);
        QVERIFY2(logoFetches() < 60, qPrintable(QString::number(logoFetches())));
        app.screenshot("long-list-end");
    }

    // Closing while logos are still on their way: Qt cancels the waiting
    // requests from its image thread as the engine goes, after the engine's
    // other children, and the logo loader must still be there to hear it.
    void closingWithLogosInFlight()
    {
        manyRows = true;
        auto restore = qScopeGuard([this] { manyRows = false; });
        server.clearRequests();
        {
            RunningApp app;
            QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("channelsView"), RunningApp::kStartTimeoutMs);
            QTRY_VERIFY(logoFetches() > 0); // held back 1.5 s by the server
            QCOMPARE(QCoreApplication::instance()->findChildren<LogoLoader *>().size(), 1);
        }
        // The loader heard the cancels, then went after the engine, and its
        // fetches with it: no connection to the server is left open.
        QTRY_VERIFY(QCoreApplication::instance()->findChildren<LogoLoader *>().isEmpty());
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void feedbackIsPostedWithTheSecretInAHeader()
    {
        feedback.setHandler([](const HttpRequest &r) {
            return r.body.contains("fail") ? HttpResponse::text("no", "text/plain", 500)
                                           : HttpResponse::text("{}", "application/json", 201);
        });
        QVERIFY(feedback.start());
        qputenv("TELVANTO_FEEDBACK_ENDPOINT", (feedback.baseUrl() + "/api/feedback").toUtf8());
        qputenv("TELVANTO_FEEDBACK_SECRET", "s3cret_value_for_tests_0123456789");
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        RunningApp::click(app.findVisible("feedbackButton"));
        QTRY_VERIFY(app.findVisible("feedbackMessage"));
        QVERIFY(RunningApp::waitForOpenPopup(app.findVisible("feedbackMessage")));
        auto type = [&](const QString &text) {
            for (QChar c : text)
                QTest::keyClick(app.window(), c.toLatin1());
        };
        RunningApp::click(app.findVisible("feedbackMessage"));
        type("please fail");
        QTRY_COMPARE(app.findVisible("feedbackMessage")->property("text").toString(), QString("please fail"));
        RunningApp::click(app.findVisible("feedbackSend"));
        auto status = [&] {
            QQuickItem *label = app.findVisible("feedbackStatus");
            return label ? label->property("text").toString() : QString("(no status)");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(status().contains("500"), qPrintable(status()), 10000);
        QCOMPARE(app.findVisible("feedbackMessage")->property("text").toString(), QString("please fail")); // kept
        app.screenshot("feedback-error");
        app.findVisible("feedbackMessage")->setProperty("text", "Great app");
        RunningApp::click(app.findVisible("feedbackSend"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Thank you for your feedback!"), 10000);
        const HttpRequest &sent = feedback.requests().constLast();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QByteArray("/api/feedback"));
        QVERIFY(sent.query.isEmpty());
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer s3cret_value_for_tests_0123456789"));
        const auto body = nlohmann::json::parse(sent.body.toStdString());
        QCOMPARE(body.value("projectId", ""), std::string("telvanto-desktop"));
        QCOMPARE(body.value("message", ""), std::string("Great app"));
        QVERIFY(!sent.body.contains("s3cret"));
        RunningApp::click(app.findVisible("feedbackCancel"));
        QTRY_VERIFY(!app.findVisible("feedbackMessage"));
    }

    // A message of nothing but blanks is refused before anything is sent; a
    // service nobody answers at says so; what is sent holds every field.
    void feedbackRefusesBlankMessagesAndSaysWhenUnreachable()
    {
        LoopbackServer service;
        service.setHandler([](const HttpRequest &) { return HttpResponse::text("{}", "application/json", 201); });
        QVERIFY(service.start());
        // Nobody listens on the discard port: the service is unreachable until the last send.
        qputenv("TELVANTO_FEEDBACK_ENDPOINT", "http://127.0.0.1:9/api/feedback");
        qputenv("TELVANTO_FEEDBACK_SECRET", "s3cret_value_for_tests_0123456789");
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), 10000);
        RunningApp::click(app.findVisible("feedbackButton"));
        QTRY_VERIFY(app.findVisible("feedbackMessage"));
        QVERIFY(RunningApp::waitForOpenPopup(app.findVisible("feedbackMessage")));
        auto status = [&] {
            QQuickItem *label = app.findVisible("feedbackStatus");
            return label ? label->property("text").toString() : QString("(no status)");
        };
        auto send = [&](const QString &message) {
            app.findVisible("feedbackMessage")->setProperty("text", message);
            RunningApp::click(app.findVisible("feedbackSend"));
        };
        const QString refused = "Please write a message first.";
        send("");
        QTRY_COMPARE(status(), refused);
        send("Hello");
        QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Could not reach the feedback service. Please try again later."),
                                  20000);
        QCOMPARE(app.findVisible("feedbackMessage")->property("text").toString(), QString("Hello")); // kept
        send(" \n\t ");
        QTRY_COMPARE(status(), refused);

        qputenv("TELVANTO_FEEDBACK_ENDPOINT", (service.baseUrl() + "/api/feedback").toUtf8());
        const QString message = "Hello \"there\",\nsecond line: ü 播放 🎬";
        app.findVisible("feedbackEmail")->setProperty("text", "  me@example.org ");
        send(message);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Thank you for your feedback!"), 10000);
        QCOMPARE(service.requests().size(), 1); // the refused ones sent nothing
        const HttpRequest &sent = service.requests().constFirst();
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        const auto body = nlohmann::json::parse(sent.body.toStdString());
        const PackageInfo info = PackageInfo::current();
        const nlohmann::json expected = {{"projectId", "telvanto-desktop"},
                                         {"message", message.toStdString()},
                                         {"email", "me@example.org"},
                                         {"app", info.appName.toStdString()},
                                         {"version", info.version.toStdString()}};
        QVERIFY2(body == expected, body.dump().c_str());
        RunningApp::click(app.findVisible("feedbackCancel"));
        QTRY_VERIFY(!app.findVisible("feedbackMessage"));
    }

    void darkTheme()
    {
        qputenv("TELVANTO_THEME", "dark");
        Theme::instance()->refresh();
        auto restore = qScopeGuard([] {
            qputenv("TELVANTO_THEME", "light");
            Theme::instance()->refresh();
        });
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), RunningApp::kStartTimeoutMs);
        QCOMPARE(app.findVisible("footer")->property("color").value<QColor>(), QColor("#303030"));
        QCOMPARE(app.window()->color(), QColor("#242424"));
        app.screenshot("home-dark");
        RunningApp::click(app.findVisible("aboutButton"));
        QTRY_VERIFY(app.findVisible("aboutVersion"));
        app.screenshot("about-dark");
        qputenv("TELVANTO_THEME", "light");
        Theme::instance()->refresh();
        QTRY_COMPARE(app.findVisible("footer")->property("color").value<QColor>(), QColor("#9E9E9E"));
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestAppWindow)
#include "tst_app_window.moc"
