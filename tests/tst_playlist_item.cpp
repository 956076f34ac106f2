/*
 * Checks the JSON text form of a playlist record in both directions: five strings become an item,
 * the item becomes text, and the text is read back into a new item. The expected texts are
 * compared whole, so member order, escaping and the lack of spaces all count. Rows of a _data
 * method feed the test method of the same name, one run per row, so a case is added as a row. Text
 * of the wrong shape must throw, while unknown members are ignored.
 */
#include "models/playlist_item.h"

#include <QtTest>

class TestPlaylistItem : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        // Five strings in the order roundTrip() indexes them: duration, name, logo, groupTitle,
        // link. A shorter list would put fields[4] out of range.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QStringList{"", "", "", "", ""}
                               << "{\"duration\":\"\",\"name\":\"\",\"logo\":\"\",\"groupTitle\":\"\",\"link\":\"\"}";
        QTest::newRow("quote and backslash") << QStringList{"-1", "Say \"Hi\" \\ TV", "L", "News", "http://a/b"}
                                             << "{\"duration\":\"-1\",\"name\":\"Say \\\"Hi\\\" \\\\ "
                                                "TV\",\"logo\":\"L\",\"groupTitle\":\"News\",\"link\":\"http://a/b\"}";
        // Tab and newline have short JSON escapes; U+0001 has none, so it must come out as a
        // backslash, u and four digits.
        QTest::newRow("control characters") << QStringList{"-1", QString("a\tb\nc") + QChar(0x01), "", "", ""}
                                            << QString("{\"duration\":\"-1\",\"name\":\"a\\tb\\nc\\u0001\",\"logo\":"
                                                       "\"\",\"groupTitle\":\"\",\"link\":\"\"}");
        QTest::newRow("non-ASCII as is") << QStringList{"-1", QString::fromUtf8("Первый канал 日本 é"), "", "", ""}
                                         << QString::fromUtf8("{\"duration\":\"-1\",\"name\":\"Первый канал 日本 "
                                                              "é\",\"logo\":\"\",\"groupTitle\":\"\",\"link\":\"\"}");
        const QString bom(QChar(0xFEFF)); // once dropped when the stored form was read back
        QTest::newRow("leading U+FEFF kept")
            << QStringList{bom + "-1", bom + "N", bom, bom + "G", bom + "http://a"}
            << "{\"duration\":\"" + bom + "-1\",\"name\":\"" + bom + "N\",\"logo\":\"" + bom + "\",\"groupTitle\":\"" +
                   bom + "G\",\"link\":\"" + bom + "http://a\"}";
    }
    void roundTrip()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, stored);
        const PlaylistItemPtr item = makePlaylistItem(fields[0], fields[1], fields[2], fields[3], fields[4]);
        QCOMPARE(item->toJsonText(), stored);
        // Reads the expected text, not the item's own output, so a mistake shared by writer and
        // reader cannot cancel out.
        const PlaylistItemPtr back = PlaylistItem::fromJsonText(stored);
        QCOMPARE(back->duration(), fields[0]);
        QCOMPARE(back->name(), fields[1]);
        QCOMPARE(back->logo(), fields[2]);
        QCOMPARE(back->groupTitle(), fields[3]);
        QCOMPARE(back->link(), fields[4]);
        QVERIFY(back != item); // a new record: no value equality
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("stored");
        // The value has no quotes here, and a number is refused rather than turned into the string
        // -1.
        QTest::newRow("number duration")
            << "{\"duration\":-1,\"name\":\"\",\"logo\":\"\",\"groupTitle\":\"\",\"link\":\"\"}";
        QTest::newRow("null member")
            << "{\"duration\":\"\",\"name\":null,\"logo\":\"\",\"groupTitle\":\"\",\"link\":\"\"}";
        QTest::newRow("missing link") << "{\"duration\":\"\",\"name\":\"\",\"logo\":\"\",\"groupTitle\":\"\"}";
        QTest::newRow("lower-case groupTitle")
            << "{\"duration\":\"\",\"name\":\"\",\"logo\":\"\",\"grouptitle\":\"\",\"link\":\"\"}";
        QTest::newRow("array") << "[\"-1\"]";
        QTest::newRow("not JSON") << "{duration";
    }
    void unreadable()
    {
        QFETCH(QString, stored);
        QVERIFY_THROWS_EXCEPTION(std::exception, PlaylistItem::fromJsonText(stored));
    }

    void extraMemberIsDropped()
    {
        // One unknown member comes before the known ones and one after, and the first is a number,
        // so neither the place nor the type of an extra matters.
        const auto item = PlaylistItem::fromJsonText("{\"x\":1,\"duration\":\"-1\",\"name\":\"N\",\"logo\":\"\","
                                                     "\"groupTitle\":\"G\",\"link\":\"u\",\"extra\":\"y\"}");
        QCOMPARE(item->toJsonText(),
                 QString("{\"duration\":\"-1\",\"name\":\"N\",\"logo\":\"\",\"groupTitle\":\"G\",\"link\":\"u\"}"));
    }
};

QTEST_GUILESS_MAIN(TestPlaylistItem)
#include "tst_playlist_item.moc"
