// Which guide channel a list entry is: the user's choice, tvg-id, the
// display name and tvg-name in their normalised forms; and tvg-shift.
#include "playlist/guide_matching.h"
#include "playlist/guide_refs.h"
#include "playlist/m3u_parser.h"

#include <QtTest>

// Makes the enum usable in a QVariant, which the test table's Via column and its QFETCH rely on.
// It has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(GuideMatch::Via)

namespace {
using Via = GuideMatch::Via;
constexpr qint64 kHour = 3600'000;

// Two guides' channels, the first guide's added first.
const QList<GuideChannelNames> kChannels{
    {"BBCOne.uk", {"BBC One", "BBC One HD"}},
    {"bbctwo.uk", {"BBC Two"}},
    {"CNN.us@SD", {"CNN International"}},
    {"CanalPlus.fr", {"Canal+"}},
    {"Canal.fr", {"Canal"}},
    {"ITV1.uk", {"ITV1"}},
    {"ITVPlus1.uk", {"ITV +1"}},
    {"TF1.fr", {"TF1"}},
    {"Kino.de", {"Kino Ënergie"}},
    {"Sport1.de", {"Sport 1"}},
    {"Arte.fr", {"ARTE"}},
    {"Rossiya1.ru", {"Россия 1"}},
    {"first.guide", {"Duplicate"}},
    // the second guide
    {"second.guide", {"Duplicate", "Only Here"}},
    {"bbcone.uk", {"BBC One"}},
};
} // namespace

// Checks the matcher at three levels: single hand-written keys, the time shift, and a whole
// playlist text. The order of kChannels is part of the tests, since a name or id that two guides
// share goes to the entry added first.
class TestGuideMatching : public QObject
{
    Q_OBJECT

private slots:
    // Rows where two fields point to different channels pin down which rule goes first; the Via
    // column shows which rule decided.
    void match_data()
    {
        QTest::addColumn<QString>("tvgId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tvgName");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("channel"); // "" for none
        QTest::addColumn<Via>("via");

        // Texts pass through fromUtf8 so that the accented and Cyrillic names arrive intact. The
        // link comes last here, though it is the fourth column: its default has no entry in the
        // choices of match(), so a row reaches a user's choice only by naming another link.
        const auto row = [](const char *label, const char *tvgId, const char *name, const char *tvgName,
                            const char *channel, Via via, const char *link = "http://l/1") {
            QTest::newRow(label) << QString::fromUtf8(tvgId) << QString::fromUtf8(name) << QString::fromUtf8(tvgName)
                                 << QString::fromUtf8(link) << QString::fromUtf8(channel) << via;
        };
        row("id wins over name", "bbctwo.uk", "BBC One", "BBC One", "bbctwo.uk", Via::Id);
        // Ignoring case, this fits both "BBCOne.uk" and the second guide's "bbcone.uk"; the one
        // added first wins.
        row("id in another case", "BBCONE.UK", "Something", "", "BBCOne.uk", Via::IdAnyCase);
        // The exact comparison must cover the whole list before case is ignored, or "BBCOne.uk",
        // which stands earlier, would be taken.
        row("id as written before another case", "bbcone.uk", "", "", "bbcone.uk", Via::Id);
        // Without "@HD" the id is "BBCOne.uk", which the guide has.
        row("id with a feed the guide lacks", "BBCOne.uk@HD", "", "", "BBCOne.uk", Via::IdWithoutFeed);
        // Here the guide's id loses its "@SD", and case is ignored as well.
        row("id without the feed the guide has", "cnn.us", "", "", "CNN.us@SD", Via::IdWithoutFeed);
        row("an unknown id falls to the name", "nope.xx", "BBC One FHD", "", "BBCOne.uk", Via::Name);
        row("spacing, case and punctuation", "", "bbc-one", "", "BBCOne.uk", Via::Name);
        row("resolution and note", "", "TF1 (720p) [Not 24/7]", "", "TF1.fr", Via::Name);
        row("several quality marks", "", "Arte UHD 4K HEVC", "", "Arte.fr", Via::Name);
        // Dropping any parenthesis would turn this into "TF1" and show the programmes of another
        // channel.
        row("a parenthesis that is no quality mark stays", "", "TF1 (Belgium)", "", "", Via::None);
        row("country mark with a colon", "", "FR: TF1 HD", "", "TF1.fr", Via::Name);
        row("country mark between bars", "", "|UK| BBC Two", "", "bbctwo.uk", Via::Name);
        row("accents", "", "KINO ENERGIE", "", "Kino.de", Via::Name);
        row("Cyrillic in another case", "", "РОССИЯ 1 HD", "", "Rossiya1.ru", Via::Name);
        // If the plus were dropped like other punctuation, this would become "ITV 1" and land on
        // ITV1.uk.
        row("plus one is another channel", "", "ITV +1 HD", "", "ITVPlus1.uk", Via::Name);
        row("one without plus", "", "ITV 1", "", "ITV1.uk", Via::Name);
        row("Canal+ is not Canal", "", "CANAL+ SD", "", "CanalPlus.fr", Via::Name);
        row("tvg-name when the name fails", "", "My Sports", "Sport 1", "Sport1.de", Via::TvgName);
        row("the name before tvg-name", "", "ITV1", "Sport 1", "ITV1.uk", Via::Name);
        // Both guides list "Duplicate", so only the order in kChannels decides.
        row("the first guide keeps a shared name", "", "duplicate", "", "first.guide", Via::Name);
        row("a name only the second guide has", "", "Only Here", "", "second.guide", Via::Name);
        row("no match", "nothing.xx", "Nothing Here", "Nor Here", "", Via::None);
        row("a name that is only a quality mark", "", "HD", "", "", Via::None);
        row("the user's choice wins over the id", "BBCOne.uk", "BBC One", "", "ITV1.uk", Via::UserChoice,
            "http://l/chosen");
        // The chosen id is returned as it stands, without being looked up among the known
        // channels.
        row("the user's choice of a channel no guide lists", "", "", "", "gone.id", Via::UserChoice, "http://l/gone");
    }
    void match()
    {
        QFETCH(QString, tvgId);
        QFETCH(QString, name);
        QFETCH(QString, tvgName);
        QFETCH(QString, link);
        QFETCH(QString, channel);
        QFETCH(Via, via);
        const GuideMatcher matcher(kChannels);
        // Keyed by the entry's link, with the guide channel's id as value. The choices are passed
        // for every row, so the rows with the default link also show that a choice for another
        // entry has no effect.
        const GuideChoices choices{{"http://l/chosen", "ITV1.uk"}, {"http://l/gone", "gone.id"}};
        // The key takes tvg-name before the name, the reverse of the table's columns. Both are
        // strings, so a swap would still compile.
        const GuideMatch got = matcher.match({link, tvgId, tvgName, name}, choices);
        QCOMPARE(got.channelId, channel);
        QCOMPARE(got.via, via);
        QCOMPARE(got.found(), !channel.isEmpty());
    }

    // tvg-shift in hours, read as the playlist gives it; the match carries it.
    void shift_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("shiftMs");
        QTest::newRow("+2") << QByteArray("+2") << 2 * kHour;
        QTest::newRow("-1.5") << QByteArray("-1.5") << -3 * kHour / 2;
        // A decimal comma counts as a point and outer spaces are ignored: 5.75 hours are 345
        // minutes, or 20,700,000 ms.
        QTest::newRow("5,75 with spaces") << QByteArray(" 5,75 ") << 23 * kHour / 4;
        QTest::newRow(".5") << QByteArray(".5") << kHour / 2;
        // A full day is still accepted; the next row goes past it and gives no shift at all,
        // rather than being cut back to 24 hours.
        QTest::newRow("-24") << QByteArray("-24") << -24 * kHour;
        QTest::newRow("beyond a day") << QByteArray("25") << qint64(0);
        QTest::newRow("garbage") << QByteArray("two") << qint64(0);
        // The number in front is not used on its own: text that is not a number as a whole gives
        // 0.
        QTest::newRow("a unit") << QByteArray("2h") << qint64(0);
        QTest::newRow("a sign alone") << QByteArray("-") << qint64(0);
        QTest::newRow("two points") << QByteArray("1.5.2") << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0);
    }
    void shift()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, shiftMs);
        const GuideMatcher matcher(kChannels);
        // The shift travels in the key as whole minutes and comes out of the match in
        // milliseconds: "-1.5" becomes -90, then -5,400,000.
        const qint16 minutes = GuideRefsParse::shiftMinutes(text);
        const GuideMatch byId = matcher.match({"http://l/1", "TF1.fr", {}, {}, minutes});
        QCOMPARE(byId.shiftMs, shiftMs);
        // The user's choice moves the channel, not the times.
        const GuideMatch chosen = matcher.match({"http://l/1", "TF1.fr", {}, {}, minutes}, {{"http://l/1", "Arte.fr"}});
        QCOMPARE(chosen.channelId, QStringLiteral("Arte.fr"));
        QCOMPARE(chosen.shiftMs, shiftMs);
    }

    // From a playlist's text to matches: tvg-id, tvg-name (kept only when it
    // is not the entry's own name) and tvg-shift, beside the records.
    void fromPlaylist()
    {
        const QString text =
            QStringLiteral("#EXTM3U\n"
                           "#EXTINF:-1 tvg-id=\"BBCOne.uk\" tvg-name=\"BBC One\" tvg-shift=\"+1\",BBC One\nhttp://h/1\n"
                           "#EXTINF:-1 tvg-name=\"Sport 1\",DE | Sport Eins\nhttp://h/2\n"
                           "#EXTINF:-1 tvg-name=\"TF1\",TF1\nhttp://h/3\n"
                           "#EXTINF:-1 tvg-shift=\"-0.5\" tvg-name=\"\",Россия 1 HD\nhttp://h/4\n"
                           "#EXTINF:-1 tvg-shift=\"soon\",Nothing\nhttp://h/5\n");
        GuideRefs refs;
        const auto items = parseM3u(text, nullptr, nullptr, nullptr, &refs);
        QVERIFY(items);
        // Only entries with something to say leave a hint. The first has a shift but no name, as
        // its tvg-name repeats its own; the third repeats its name and has no shift; the fifth's
        // "soon" reads as 0.
        QCOMPARE(refs.hints,
                 (QList<GuideEntryHint>{
                     {"http://h/1", QString(), 60}, {"http://h/2", "Sport 1", 0}, {"http://h/4", QString(), -30}}));
        const GuideMatcher matcher(kChannels);
        QStringList got;
        for (const GuideEntryKey &key : guideEntryKeys(*items, refs)) {
            const GuideMatch m = matcher.match(key);
            got << QStringLiteral("%1=%2 %3").arg(key.link, m.channelId).arg(m.shiftMs / 60'000);
        }
        // The second entry's own name is in no guide, so its tvg-name finds the channel. The last
        // matches nothing and keeps an empty id.
        QCOMPARE(got, (QStringList{"http://h/1=BBCOne.uk 60", "http://h/2=Sport1.de 0", "http://h/3=TF1.fr 0",
                                   "http://h/4=Rossiya1.ru -30", "http://h/5= 0"}));
    }
};

QTEST_GUILESS_MAIN(TestGuideMatching)
#include "tst_guide_matching.moc"
