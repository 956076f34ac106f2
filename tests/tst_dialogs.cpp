#include "appwrite_standin.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "file_open_watch.h"
#include "loopback_server.h"
#include "test_pictures.h"
#include "themes/theme.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTemporaryDir>

// Pulls the statically linked QML plugin into this executable; no other code here refers to it.
Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// The notice dialog, the About dialog and the error dialogs over them, in
// the real window, with the backend stand-in on loopback.
class TestDialogs : public QObject
{
    Q_OBJECT
    LoopbackServer server, backendServer;
    // Built on backendServer and declared after it, so it is destroyed first.
    std::unique_ptr<AppwriteStandIn> backend;
    std::unique_ptr<RunningApp> app;
    // Borrowed from the controller registry once the app is up; null until initTestCase has looked
    // it up, and not owned here.
    MainController *main = nullptr;
    QStringList opened;
    // The answer the installed opener gives. False plays a system that cannot open the link, which
    // brings up the error dialog.
    bool openerAccepts = true;

    // Outside texts that Qt Quick would take as rich text, each naming a
    // picture on the test server that must never be asked for.
    QString markup(const QString &styled, const QString &picture) const
    {
        // The picture name ends up in the path, as in /markup/name.png, and markupFetches counts
        // by that /markup/ prefix. Changing one without the other would make the count zero for
        // the wrong reason.
        return styled + QStringLiteral(" <img src=\"%1/markup/%2.png\">").arg(server.baseUrl(), picture);
    }
    QString markupName() const { return markup("<b>Bold</b>", "name"); }
    QString markupGroup() const
    {
        // The playlist puts this text between the quotes of group-title, where a quote of its own
        // would end the value early. The image tag works in HTML without them, so the text is
        // still a real test of markup.
        return markup("<i>Group</i>", "group").replace('"', "");
    } // no quotes in an attribute
    int markupFetches() const
    {
        int n = 0;
        for (const HttpRequest &r : server.requests())
            n += r.path.startsWith("/markup/");
        return n;
    }
    // Visible texts holding markup; each must be drawn as its literal
    // characters: as wide as the whole text in its font, tags included.
    QStringList markupShown() const
    {
        QStringList out;
        for (QObject *o : app->all()) {
            auto *item = qobject_cast<QQuickItem *>(o);
            // The Text item's C++ class is private to Qt Quick, so it is recognised by its class
            // name rather than by a cast.
            if (!item || !item->inherits("QQuickText") || !item->isVisible())
                continue;
            const QString text = item->property("text").toString();
            if (!text.contains("<img"))
                continue;
            // Text taken as markup loses its tags and comes out much narrower than the full
            // string. The tolerance is 5 percent: for a literal width of 400 px, 390 passes, while
            // 150 is off by more than 20 and gets the STYLED prefix.
            const qreal literal = QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(text);
            if (qAbs(item->implicitWidth() - literal) > literal / 20)
                out << QStringLiteral("STYLED(%1 of %2 px): ").arg(item->implicitWidth()).arg(literal) + text;
            else
                out << text;
        }
        // Sorted so that the order of objects in the window does not matter. Expected lists must
        // be in the same order: the channel name, starting with a b tag, comes before the group,
        // starting with an i tag.
        out.sort();
        return out;
    }

    void showNotice(const nlohmann::ordered_json &fields)
    {
        nlohmann::ordered_json n = fields;
        n["msg_type"] = "message";
        n["count"] = 7;
        backend->notices = {n};
        main->showMessageClicked(); // as the notice button does
    }

private slots:
    void initTestCase()
    {
        server.setHandler([this](const HttpRequest &r) {
            // Gives two channels: a plain one without a group, and one whose name and group both
            // carry markup.
            if (r.path.startsWith("/iptv/")) // every list mode reads the same playlist
                return HttpResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1\n"
                                          "#EXTINF:-1 group-title=\"" +
                                          markupGroup().toUtf8() + "\"," + markupName().toUtf8() +
                                          "\nhttp://127.0.0.1:9/2\n");
            if (r.path == "/picture.png")
                return HttpResponse::text(TestPictures::png(Qt::darkCyan, {300, 200}), "image/png");
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
        QVERIFY(backendServer.start());
        backend = std::make_unique<AppwriteStandIn>(&backendServer);
        // The About dialog's test expects these values again, as its version line and as the links
        // behind two of its buttons.
        backend->config = nlohmann::ordered_json{
            {"version", "1.0.0"}, {"dev_site_url", "https://maker.example/"}, {"telegram_url", "https://t.me/maker"}};
        // The backend settings and the playlist address must be in place before RunningApp is
        // built, because the app starts reading at once.
        backend->exportSettings();
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        // Records the link instead of starting a browser. openerAccepts is read at the time of the
        // call, so a test can switch it while a dialog is open.
        main->setUrlOpener([this](const QUrl &u) {
            opened << u.toString();
            return openerAccepts;
        });
        // The home page's two notice lookups at start (nothing to show yet) end first.
        QTRY_COMPARE_WITH_TIMEOUT(backendServer.requests().size(), 3, 10000);
    }
    // Ends the app while both servers still stand; main must not be used after this.
    void cleanupTestCase() { app.reset(); }

    void noticeLayouts_data()
    {
        QTest::addColumn<QString>("btnText");
        QTest::addColumn<QString>("btnUrl");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("linkButton");
        // The whole list of links the opener should have received after one click on the link
        // button.
        QTest::addColumn<QStringList>("opens");
        QTest::newRow("title, text and Cancel only") << ""
                                                     << "" << false << false << QStringList{};
        QTest::newRow("label without link does nothing") << "Read"
                                                         << "" << true << true << QStringList{};
        // The label decides whether there is a button: a label alone brings one, a link alone does
        // not.
        QTest::newRow("link without label: no button") << ""
                                                       << "https://x.example/" << false << false << QStringList{};
        QTest::newRow("label and link") << "Read more"
                                        << "https://x.example/news" << true << true
                                        << QStringList{"https://x.example/news"};
    }
    void noticeLayouts()
    {
        QFETCH(QString, btnText);
        QFETCH(QString, btnUrl);
        QFETCH(bool, picture);
        QFETCH(bool, linkButton);
        QFETCH(QStringList, opens);
        // The list is shared with the other rows and tests, so links left from them would spoil
        // the compare.
        opened.clear();
        nlohmann::ordered_json fields = {{"title", "Hello"}, {"msg", "Some text"}};
        // An empty value is left out of the notice altogether, so these rows test a missing field
        // and not an empty string.
        if (!btnText.isEmpty())
            fields["btn_text"] = btnText.toStdString();
        if (!btnUrl.isEmpty())
            fields["btn_url"] = btnUrl.toStdString();
        if (picture)
            fields["img_url"] = (server.baseUrl() + "/picture.png").toStdString();
        // The spy has to exist before the notice is requested, or the signal could be missed. One
        // press must ask for one dialog.
        QSignalSpy requests(main, &MainController::dialogRequested);
        showNotice(fields);
        QTRY_VERIFY(app->findVisible("messageCancel"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("messageCancel")));
        QCOMPARE(bool(app->findVisible("messageLinkButton")), linkButton);
        QCOMPARE(bool(app->findVisible("messagePicture")), picture);
        if (picture) {
            // Loaded, and drawn 150 wide at its own proportions (300 x 200).
            QTRY_COMPARE(app->findVisible("messagePicture")->property("status").toInt(), 1); // Image.Ready
            QTRY_COMPARE(app->findVisible("messagePicture")->property("paintedWidth").toDouble(), 150.0);
            // 200 * 150 / 300 = 100, and the box around the picture takes the same height, leaving
            // no empty band.
            QCOMPARE(app->findVisible("messagePicture")->property("paintedHeight").toDouble(), 100.0);
            QCOMPARE(app->findVisible("messagePictureBox")->height(), 100.0);
        }
        QCOMPARE(app->findVisible("messageText")->width(), 600.0); // half the window
        app->screenshot("notice-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        if (linkButton) {
            RunningApp::click(app->findVisible("messageLinkButton"));
            // With an empty expected list the compare below would succeed at once, before a
            // wrongly opened link had time to arrive.
            if (opens.isEmpty())
                QTest::qWait(200); // a quiet moment on purpose: nothing is opened
            QTRY_COMPARE(opened, opens);
            QVERIFY(app->findVisible("messageCancel")); // stays open
        }
        RunningApp::click(app->findVisible("messageCancel"));
        // The next row looks for the same object names, so it could find this dialog's button if
        // the closing were not awaited.
        QTRY_VERIFY(!app->findVisible("messageCancel"));
    }

    // The notice's picture comes from the web only: a local file or a data
    // address is not read, and the broken-picture icon takes its place.
    void noticePictureFromTheWebOnly_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("file") << "file";
        QTest::newRow("data") << "data";
    }
    void noticePictureFromTheWebOnly()
    {
        QFETCH(QString, scheme);
        const QByteArray png = TestPictures::png(Qt::darkCyan, {300, 200});
        QTemporaryDir folder;
        const QString path = folder.filePath("picture.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        file.close();
        // Created after the test has written and closed the file, so that its own access is not
        // taken for the program's.
        FileOpenWatch reads(path);
        QVERIFY(reads.ok());
        // Both addresses lead to the same valid PNG, so an error status comes from the kind of
        // address and not from a bad picture.
        const QString address = scheme == "file" ? QUrl::fromLocalFile(path).toString()
                                                 : "data:image/png;base64," + QString::fromLatin1(png.toBase64());
        showNotice({{"title", "Picture"}, {"msg", "Text"}, {"img_url", address.toStdString()}});
        QTRY_VERIFY(app->findVisible("messageCancel"));
        // Reaching the error status shows the program has dealt with the address; checking the
        // file watch earlier would prove nothing.
        QTRY_COMPARE(app->findVisible("messagePicture")->property("status").toInt(), 3); // Image.Error
        QCOMPARE(app->findVisible("messagePictureBox")->height(), 100.0); // the broken-picture icon's box
        // In the data row nothing points at the watched file, so the watch has nothing to tell
        // there.
        if (scheme == "file")
            QVERIFY(!reads.touched());
        RunningApp::click(app->findVisible("messageCancel"));
        QTRY_VERIFY(!app->findVisible("messageCancel"));
    }

    void refusedLinkShowsTheErrorOverTheNotice()
    {
        // The opener refuses from here on, so the click on the link button ends in the error
        // dialog.
        openerAccepts = false;
        showNotice({{"title", "T"}, {"msg", "M"}, {"btn_text", "Go"}, {"btn_url", "https://x.example/"}});
        QTRY_VERIFY(app->findVisible("messageLinkButton"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("messageLinkButton")));
        RunningApp::click(app->findVisible("messageLinkButton"));
        QTRY_VERIFY(app->findVisible("errorMessage"));
        QCOMPARE(app->findVisible("errorMessage")->property("text").toString(), QString("Could not launch browser"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("errorClose")));
        app->screenshot("notice-error");
        RunningApp::click(app->findVisible("errorClose"));
        QTRY_VERIFY(!app->findVisible("errorMessage"));
        // Closing the error must leave the notice beneath it open.
        QVERIFY(app->findVisible("messageCancel"));
        RunningApp::click(app->findVisible("messageCancel"));
        QTRY_VERIFY(!app->findVisible("messageCancel"));
        openerAccepts = true;
    }

    void longTextScrollsWithTheButtonsInView()
    {
        QString text;
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("Line %1 of a long notice that goes on and on.\n").arg(i);
        showNotice({{"title", "Long"}, {"msg", text.toStdString()}, {"btn_text", "Go"}, {"btn_url", "https://x/"}});
        QTRY_VERIFY(app->findVisible("messageCancel"));
        QQuickItem *cancel = app->findVisible("messageCancel");
        QVERIFY(RunningApp::waitForOpenPopup(cancel));
        // An item's own rectangle starts at its own corner, so it is mapped to the scene before
        // its bottom edge is held against the window height.
        const QRectF inScene = cancel->mapRectToScene(cancel->boundingRect());
        QVERIFY(inScene.bottom() <= app->window()->height());
        QQuickItem *scroll = app->findVisible("messageScroll");
        // Proves that the text really overflows its view; with a text that fitted, a visible
        // button would say nothing about scrolling.
        QVERIFY(scroll->property("contentHeight").toDouble() > scroll->height());
        app->screenshot("notice-long");
        RunningApp::click(cancel);
        QTRY_VERIFY(!app->findVisible("messageCancel"));
    }

    void aboutDialog()
    {
        opened.clear();
        RunningApp::click(app->findVisible("aboutButton"));
        QTRY_VERIFY(app->findVisible("aboutVersion"));
        QCOMPARE(app->findVisible("aboutVersion")->property("text").toString(), QString("Version: 1.0.0"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("aboutWebsite")));
        app->screenshot("about");
        // Two clicks on the same button must open the link twice: the first neither closes the
        // dialog nor disables the button. The list below also checks the order of the clicks.
        RunningApp::click(app->findVisible("aboutWebsite"));
        RunningApp::click(app->findVisible("aboutWebsite"));
        RunningApp::click(app->findVisible("aboutTelegram"));
        RunningApp::click(app->findVisible("aboutEmail"));
        QTRY_COMPARE(opened, (QStringList{"https://maker.example/", "https://maker.example/", "https://t.me/maker",
                                          "mailto:dev@kesmor.dev?subject=Telvanto"}));
        QVERIFY(app->findVisible("aboutVersion")); // still open

        // With the opener refusing, the message depends on the button: the email one and the
        // website one have different texts, and after both errors the About dialog is still there.
        openerAccepts = false;
        RunningApp::click(app->findVisible("aboutEmail"));
        QTRY_VERIFY(app->findVisible("errorMessage"));
        QCOMPARE(app->findVisible("errorMessage")->property("text").toString(), QString("Could not send email"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("errorClose")));
        app->screenshot("about-error");
        RunningApp::click(app->findVisible("errorClose"));
        QTRY_VERIFY(!app->findVisible("errorMessage"));
        RunningApp::click(app->findVisible("aboutWebsite"));
        QTRY_VERIFY(app->findVisible("errorMessage"));
        QCOMPARE(app->findVisible("errorMessage")->property("text").toString(), QString("Could not launch browser"));
        RunningApp::click(app->findVisible("errorClose"));
        QTRY_VERIFY(!app->findVisible("errorMessage"));
        QVERIFY(app->findVisible("aboutVersion"));
        openerAccepts = true;
        app->clickAt({5, 5}); // beside the dialog
        QTRY_VERIFY(!app->findVisible("aboutVersion"));
    }

    // Every dialog button in both themes: the label exactly as written (the
    // style would upper-case it); raised buttons in the dark theme a #242424
    // pill with a grey outline and white text, the error dialog's text button
    // white there rather than the accent; the About column as tall as the
    // dialog's content.
    void dialogButtonsInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dialogButtonsInBothThemes()
    {
        QFETCH(bool, dark);
        qputenv("TELVANTO_THEME", dark ? "dark" : "light");
        // Setting the variable alone is not enough; the theme takes it up on refresh.
        Theme::instance()->refresh();
        // Runs on every way out, including the early return of a failed check, so later tests find
        // the light theme again.
        auto cleanup = qScopeGuard([] {
            qputenv("TELVANTO_THEME", "light");
            Theme::instance()->refresh();
        });
        const QString theme = dark ? "dark" : "light";
        // The check macros return from the lambda, not from the test: a failure here marks the
        // test as failed, but the steps after the call still run.
        auto check = [&](const char *name, const QString &label, bool raised) {
            QQuickItem *b = app->findVisible(name);
            QVERIFY2(b, name);
            QCOMPARE(b->property("text").toString(), label);
            QCOMPARE(b->property("font").value<QFont>().capitalization(), QFont::MixedCase);
            QQuickItem *content = b->property("contentItem").value<QQuickItem *>();
            if (dark)
                QCOMPARE(content->property("color").value<QColor>(), QColor(Qt::white));
            // A flat text button has no pill to look for, so its check ends with the label and
            // colour.
            if (!raised)
                return;
            QQuickItem *pill = nullptr;
            for (QQuickItem *c : b->childItems())
                if (c->objectName() == "raisedButtonPill")
                    pill = c;
            QVERIFY2(pill, name);
            // The pill must exist in both themes, but shows in the dark one alone.
            QCOMPARE(pill->isVisible(), dark);
            if (dark) {
                QCOMPARE(pill->property("color").value<QColor>(), QColor("#242424"));
                QCOMPARE(pill->property("border").value<QObject *>()->property("color").value<QColor>(),
                         QColor("#9E9E9E"));
                // A radius of half the height gives fully round ends: a pill 36 high needs 18.
                QCOMPARE(pill->property("radius").toDouble(), pill->height() / 2);
            }
        };

        // Behind a modal dialog the window is dimmed, never veiled in light.
        QQuickWindow *w = app->window();
        // Four pixels in from the bottom right corner, clear of the centred dialog, so the pixel
        // shows the window's background and the dimming over it.
        const QPoint corner(w->width() - 4, w->height() - 4);
        QTRY_VERIFY(!app->anyPopupVisible()); // an earlier dialog's dimming has faded
        const int plain = qGray(w->grabWindow().pixel(corner));
        // On an almost black background the drop in brightness could not be measured reliably, so
        // the starting grey, on a scale of 0 to 255, must be above 20.
        QVERIFY(plain > 20);

        opened.clear();
        // A refusing opener lets one click on the link button bring up the error dialog, whose own
        // button is checked next.
        openerAccepts = false;
        showNotice({{"title", "T"}, {"msg", "M"}, {"btn_text", "Read more"}, {"btn_url", "https://x.example/"}});
        QTRY_VERIFY(app->findVisible("messageCancel"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("messageCancel")));
        int dimmed = plain;
        // Dimming may come in gradually, so the pixel is read again until it falls below 60
        // percent of the plain value: from 200 it must drop under 120. The assignment inside the
        // condition keeps the last reading for the failure message.
        QTRY_VERIFY2((dimmed = qGray(w->grabWindow().pixel(corner))) < plain * 0.6,
                     qPrintable(QString("%1 -> %2").arg(plain).arg(dimmed)));
        check("messageCancel", "Cancel", true);
        check("messageLinkButton", "Read more", true);
        app->screenshot("notice-" + theme);
        RunningApp::click(app->findVisible("messageLinkButton"));
        QTRY_VERIFY(app->findVisible("errorClose"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("errorClose")));
        check("errorClose", "Close", false);
        app->screenshot("error-" + theme);
        RunningApp::click(app->findVisible("errorClose"));
        QTRY_VERIFY(!app->findVisible("errorClose"));
        RunningApp::click(app->findVisible("messageCancel"));
        QTRY_VERIFY(!app->findVisible("messageCancel"));
        openerAccepts = true;

        RunningApp::click(app->findVisible("aboutButton"));
        QTRY_VERIFY(app->findVisible("aboutClose"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("aboutClose")));
        check("aboutClose", "Close", true);
        check("aboutWebsite", "Website", true);
        QQuickItem *column = app->findVisible("aboutColumn");
        // Children of a Flickable sit under its content item, so the Flickable itself is two steps
        // up from the column.
        QQuickItem *flickable = column->parentItem()->parentItem();
        QCOMPARE(column->height(), flickable->height()); // the whole height, items at the top
        // More than 100 px beyond what the items need shows that the column is stretched to the
        // view and not just wrapped around its contents.
        QVERIFY(column->height() > column->implicitHeight() + 100);
        QCOMPARE(column->childItems().first()->y(), 0.0);
        app->screenshot("about-" + theme);
        RunningApp::click(app->findVisible("aboutClose"));
        QTRY_VERIFY(!app->findVisible("aboutClose"));
    }

    // Channel names, group titles and notices come from outside: shown as
    // they are, never as markup, and a picture named in them is never fetched.
    void outsideTextIsShownAsPlainText()
    {
        const QString name = markupName(), group = markupGroup();
        QTRY_COMPARE(markupShown(), (QStringList{name, group})); // the channel row

        // The mode is chosen first and loadList then fills the view for it.
        main->setSelectedMode("Categories");
        main->loadList();
        QTRY_VERIFY(app->findVisible("categoriesView"));
        // The categories view shows group titles without channel names, so one text with markup is
        // left.
        QTRY_COMPARE(markupShown(), QStringList{group});
        app->screenshot("markup-categories");
        main->setSelectedMode("All Channels");
        main->loadList();
        QTRY_VERIFY(app->findVisible("channelsView"));

        // The row is found by name, so the test does not rely on the order of the list; -1 means
        // the marked-up channel never arrived.
        int row = -1;
        for (int i = 0; i < main->channels().size(); ++i)
            if (main->channels().at(i)->name() == name)
                row = i;
        QVERIFY(row >= 0);
        main->onChannelTapAt(row); // its stream is refused: the unavailable notice names it
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("unavailableNotice"), 10000);
        QTRY_COMPARE(markupShown(), (QStringList{name, name, name, group})); // row, title bar, notice
        app->screenshot("markup-channel");

        // Each field has its own tag and picture name, so a failure tells which of them was
        // treated as markup.
        const QString title = markup("<h1>Title</h1>", "title"), text = markup("<font color=red>Text</font>", "text"),
                      label = markup("<u>Go</u>", "button");
        showNotice({{"title", title.toStdString()},
                    {"msg", text.toStdString()},
                    {"btn_text", label.toStdString()},
                    {"btn_url", "https://x.example/"}});
        QTRY_VERIFY(app->findVisible("messageCancel"));
        QVERIFY(RunningApp::waitForOpenPopup(app->findVisible("messageCancel")));
        // The channel page under the dialog still has marked-up texts of its own, so the notice's
        // texts are looked for among the rest instead of comparing whole lists.
        const QStringList shown = markupShown();
        for (const QString &t : {title, text})
            QVERIFY2(shown.contains(t), qPrintable(shown.join('\n')));
        QVERIFY2(shown.contains(label) || shown.contains(label.toUpper()), qPrintable(shown.join('\n')));
        // markupShown puts this prefix on a text drawn narrower than its characters, so one search
        // covers the notice and the page beneath it.
        QVERIFY2(!shown.join('\n').contains("STYLED"), qPrintable(shown.join('\n')));
        app->screenshot("markup-notice");
        QTest::qWait(500); // a quiet time on purpose: for any picture request to arrive
        // The count runs over the server's recorded requests, so it takes in the channel row, the
        // categories and the channel page as well as the notice.
        QCOMPARE(markupFetches(), 0);
        RunningApp::click(app->findVisible("messageCancel"));
        QTRY_VERIFY(!app->findVisible("messageCancel"));
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
