#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "loopback_server.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// Channel names in every script the collection's names use, drawn in the
// real list: no character may fall back to the missing-glyph box, and
// right-to-left names run right to left inside their row.
class TestScripts : public QObject
{
    Q_OBJECT
    LoopbackServer server;
    std::unique_ptr<RunningApp> app;

    struct Name
    {
        const char *script;
        const char *text;
        bool rightToLeft;
    };
    static inline const Name kNames[] = {
        {"Chinese", "中央电视台", false},
        {"Japanese", "日本テレビ", false},
        {"Korean", "한국방송", false},
        {"Arabic", "الجزيرة مباشر", true},
        {"Hebrew", "ערוץ כאן", true},
        {"Devanagari", "दूरदर्शन", false},
        {"Thai", "ไทยพีบีเอส", false},
        {"Cyrillic", "Первый канал", false},
        {"Greek", "Ελληνική Ραδιοφωνία", false},
        {"Emoji", "Kids \xF0\x9F\x8E\x88 TV", false},
    };

    // The label of the row showing that name, once the row is in view.
    QQuickItem *nameLabelOf(int index, const QString &name) const
    {
        QQuickItem *view = app->findVisible("channelsView");
        if (!view)
            return nullptr;
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2)); // ListView.Contain
        QQuickItem *found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QQuickItem *label : app->findAll<QQuickItem>("channelName"))
                if (label->isVisible() && label->property("text").toString() == name &&
                    label->mapToScene({0, label->height()}).y() < app->window()->height())
                    found = label;
            return found != nullptr;
        });
        return shown ? found : nullptr;
    }

private slots:
    void initTestCase()
    {
        server.setHandler([this](const HttpRequest &r) {
            if (!r.path.startsWith("/iptv/"))
                return HttpResponse::notFound();
            QByteArray out = "#EXTM3U\n";
            int n = 0;
            for (const Name &name : kNames)
                out += "#EXTINF:-1 group-title=\"" + QByteArray(name.script) + "\"," + name.text + "\n" +
                       server.baseUrl().toUtf8() + "/stream/" + QByteArray::number(++n) + "\n";
            return HttpResponse::text(out, "audio/x-mpegurl");
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("channelsView"), 15000);
        QTRY_COMPARE(int(std::size(kNames)),
                     int(app->findAll<QQuickItem>("channelRow").size())); // every row is on the screen
        app->screenshot("scripts");
    }

    void cleanupTestCase()
    {
        app.reset();
        ControllerRegistry::instance().clear();
    }

    void everyScriptIsDrawn_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rightToLeft");
        int index = 0;
        for (const Name &n : kNames)
            QTest::newRow(n.script) << index++ << QString::fromUtf8(n.text) << n.rightToLeft;
    }
    void everyScriptIsDrawn()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(bool, rightToLeft);
        QQuickItem *label = nameLabelOf(index, name);
        QVERIFY(label);
        // What the label draws: the glyphs of its font and of the fonts Qt
        // falls back to. Glyph 0 is the font's missing-glyph box.
        QTextLayout layout(name, label->property("font").value<QFont>());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        bool runsRightToLeft = false;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            runsRightToLeft = runsRightToLeft || run.isRightToLeft();
            for (quint32 index : run.glyphIndexes()) {
                ++glyphs;
                QVERIFY2(index != 0,
                         qPrintable(QStringLiteral("a box in %1 (font %2)").arg(name, run.rawFont().familyName())));
            }
        }
        QVERIFY(glyphs > 0);
        // Right-to-left text starts at the right of its label; the row keeps
        // its layout (the label stays where it is, after the logo).
        const int alignment = label->property("effectiveHorizontalAlignment").toInt();
        QCOMPARE(alignment == Qt::AlignRight, rightToLeft);
        QCOMPARE(runsRightToLeft, rightToLeft);
        QVERIFY(label->mapToScene({0, 0}).x() > 50);
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestScripts)
#include "tst_scripts.moc"
