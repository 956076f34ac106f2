#include "playlist/m3u_parser.h"
#include "playlist/playlist_body.h"
#include "playlist/region_fallback.h"
#include "test_environment.h"

#include <QFile>
#include <QSet>
#include <QtTest>

// The Regions list made from the country playlist and the shipped table,
// held against the collection's real region playlist.
class TestRegionFallback : public QObject
{
    Q_OBJECT

    static PlaylistItems corpusItems(const QString &name)
    {
        QString error;
        const auto text = decodePlaylistBody(TestEnvironment::corpusBytes(name), QByteArray(), &error);
        return text ? parseM3u(*text).value_or(PlaylistItems()) : PlaylistItems();
    }
    static RegionTable table()
    {
        QFile f(QStringLiteral(TELVANTO_SOURCE_DIR "/data/region-countries.json"));
        return f.open(QIODevice::ReadOnly) ? RegionFallback::parseTable(f.readAll()) : RegionTable();
    }
    static QString pair(const PlaylistItemPtr &i) { return i->groupTitle() + '\n' + i->name() + '\n' + i->link(); }

private slots:
    void corpusRegionsAgreeWithTheRealPlaylist()
    {
        const PlaylistItems real = corpusItems("index.region.m3u");
        const PlaylistItems countries = corpusItems("index.country.m3u");
        QCOMPARE(real.size(), 61817);
        const PlaylistItems derived = RegionFallback::regionsFromCountries(countries, table());

        QSet<QString> realRegions, derivedRegions, realPairs;
        for (const auto &i : real) {
            realRegions << i->groupTitle();
            realPairs << pair(i);
        }
        for (const auto &i : derived)
            derivedRegions << i->groupTitle();
        QCOMPARE(derivedRegions, realRegions);

        // Every derived entry is one the real playlist has; the rest of the
        // real list are channels the country playlist files under
        // "International" or "Undefined" only, or whose region comes from
        // a broadcast area wider than their countries.
        QSet<QString> derivedPairs;
        for (const auto &i : derived) {
            QVERIFY2(realPairs.contains(pair(i)), qPrintable(pair(i)));
            QVERIFY2(!derivedPairs.contains(pair(i)), "a channel twice under one region");
            derivedPairs << pair(i);
        }
        QCOMPARE(derivedPairs.size(), 54784);

        // Grouped and sorted as the real list: regions in code-unit order,
        // names without regard to case within each.
        for (qsizetype k = 1; k < derived.size(); ++k) {
            const auto &a = derived[k - 1], &b = derived[k];
            QVERIFY(a->groupTitle() <= b->groupTitle());
            if (a->groupTitle() == b->groupTitle())
                QVERIFY(a->name().compare(b->name(), Qt::CaseInsensitive) <= 0);
        }
    }

    void channelOfSeveralCountriesOncePerRegion()
    {
        const RegionTable t{{"Benelux", {"Belgium", "Netherlands"}}, {"Europe", {"Belgium", "Netherlands", "France"}}};
        const PlaylistItems countries{
            makePlaylistItem("-1", "Zed", "", "Netherlands", "http://z"),
            makePlaylistItem("-1", "Both", "", "Belgium", "http://b"),
            makePlaylistItem("-1", "Both", "", "Netherlands", "http://b"),
            makePlaylistItem("-1", "Nowhere", "", "Undefined", "http://n"),
            makePlaylistItem("-1", "alpha", "", "France", "http://a"),
        };
        QStringList rows;
        for (const auto &i : RegionFallback::regionsFromCountries(countries, t))
            rows << i->groupTitle() + ": " + i->name();
        QCOMPARE(rows, (QStringList{"Benelux: Both", "Benelux: Zed", "Europe: alpha", "Europe: Both", "Europe: Zed"}));
    }

    void tableOfTheWrongShapeIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("countries not a list") << QByteArray(R"({"Europe": "France"})");
        QTest::newRow("a country not a text") << QByteArray(R"({"Europe": ["France", 3]})");
    }
    void tableOfTheWrongShapeIsEmpty()
    {
        QFETCH(QByteArray, json);
        QVERIFY(RegionFallback::parseTable(json).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRegionFallback)
#include "tst_region_fallback.moc"
