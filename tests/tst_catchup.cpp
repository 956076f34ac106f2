// Catch-up: what playlists and provider accounts say about a channel's
// archive, the address that replays a past programme in each mode, and the
// archive's window. The expected addresses are written out by hand.
#include "playlist/catchup.h"
#include "playlist/guide_refs.h"
#include "playlist/m3u_parser.h"
#include "playlist/xtream_documents.h"

#include <QtTest>

namespace {
// 2026-12-15 18:30:00 to 19:15:00 UTC, asked for at 20:00:00.
constexpr qint64 kStart = 1797359400'000;
// 2700 seconds after the start: the 2700 in the flussonic addresses and the 45 (minutes) in the xc
// ones.
constexpr qint64 kStop = 1797362100'000;
// 5400 seconds after the start, which is what {offset} gives. The programme is over by then, so
// its whole length can be replayed.
constexpr qint64 kNow = 1797364800'000;
// The qint64 type matters: 365 * kDay is about 31.5 billion, more than an int holds.
constexpr qint64 kDay = 24 * 3600'000;
const CatchupTimes kTimes{kStart, kStop, kNow};

// The mode is passed as playlist text and goes through modeFromText, so the rows also test
// spellings such as "DEFAULT", "timeshift" and "fs". Zero days stands for a playlist that does not
// say.
CatchupSpec spec(const QByteArray &mode, const QString &source = {}, quint16 days = 0)
{
    return {source, days, Catchup::modeFromText(mode)};
}

// "link mode/days/source" per entry with an archive, in playlist order.
QStringList describe(const CatchupRefs &refs)
{
    // Indexed by the number of the mode, so the names must stay in the order of the enumerators,
    // and a new mode needs its name at the same position.
    static const char *const kModes[] = {"none", "default", "append", "shift", "flussonic", "xc"};
    QStringList out;
    for (const CatchupRefs::Entry &e : refs.entries) {
        const CatchupSpec &s = refs.specOf(e);
        out << QStringLiteral("%1 %2/%3/%4").arg(e.link, QLatin1String(kModes[int(s.mode)])).arg(s.days).arg(s.source);
    }
    return out;
}
} // namespace

// Each function with a _data partner runs once per row. The names and types in its QFETCH lines
// must match the columns added there, or the row fails when it is fetched.
class TestCatchup : public QObject
{
    Q_OBJECT

private slots:
    // One row per mode and placeholder family: the stream's link, the
    // playlist's mode and template, the server's offset from UTC.
    void address_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("source");
        // Only forms that write a calendar date or clock time depend on this; {utc} and its
        // relatives are seconds since 1970 and stay the same in any zone.
        QTest::addColumn<int>("zoneOffset"); // seconds east of UTC
        QTest::addColumn<QString>("expected");

        // default: the template is the address, or the rest of the stream's.
        QTest::newRow("default, whole address")
            << "http://live.example/ch1/index.m3u8" << QByteArray("default")
            << "http://archive.example/ch1/{utc}-{utcend}.m3u8?now={lutc}" << 0
            << "http://archive.example/ch1/1797359400-1797362100.m3u8?now=1797364800";
        // The template has no scheme, so it is not an address of its own and is joined to the end
        // of the stream's link.
        QTest::newRow("default, relative template appended")
            << "https://live.example/ch1/video.m3u8" << QByteArray("default") << "?start={start}&end={end}" << 0
            << "https://live.example/ch1/video.m3u8?start=1797359400&end=1797362100";
        // Going from http to https counts as the same protocol here, unlike the rtmp and udp rows
        // in refused_data. The upper-case mode shows that case does not matter in the mode's text.
        QTest::newRow("default, https archive of an http stream")
            << "http://live.example/ch1.ts" << QByteArray("DEFAULT") << "https://archive.example/{utc}.ts" << 0
            << "https://archive.example/1797359400.ts";
        // append: always the stream's address and the template.
        QTest::newRow("append") << "http://live.example/ch1/index.m3u8?token=abc" << QByteArray("append")
                                << "&utc={utc}&lutc={lutc}" << 0
                                << "http://live.example/ch1/index.m3u8?token=abc&utc=1797359400&lutc=1797364800";
        // shift: utc and lutc added to the query.
        QTest::newRow("shift") << "http://live.example/ch1.m3u8" << QByteArray("shift") << QString() << 0
                               << "http://live.example/ch1.m3u8?utc=1797359400&lutc=1797364800";
        // The link already has a query, so the times are joined with "&", and they go before the
        // "#t" fragment, which has to stay last.
        QTest::newRow("shift, the query kept, the template not used")
            << "http://live.example/ch1.m3u8?token=a#t" << QByteArray("timeshift") << "http://other.example/{utc}" << 0
            << "http://live.example/ch1.m3u8?token=a&utc=1797359400&lutc=1797364800#t";
        // flussonic: the stream's own archive addresses.
        QTest::newRow("flussonic, index.m3u8")
            << "http://fl.example:8080/channel1/index.m3u8?token=xyz" << QByteArray("flussonic") << QString() << 0
            << "http://fl.example:8080/channel1/index-1797359400-2700.m3u8?token=xyz";
        // The playlist's base name is kept and gets the start and the length in seconds: mono
        // becomes mono-1797359400-2700.
        QTest::newRow("flussonic, mono.m3u8") << "https://fl.example/news/mono.m3u8" << QByteArray("fs") << QString()
                                              << 0 << "https://fl.example/news/mono-1797359400-2700.m3u8";
        // The transport stream form carries the start alone, without a length, and replaces the
        // last part of the path while the token stays.
        QTest::newRow("flussonic, mpegts")
            << "http://fl.example/sport/mpegts?token=1" << QByteArray("flussonic-ts") << QString() << 0
            << "http://fl.example/sport/timeshift_abs-1797359400.ts?token=1";
        // xc: a provider panel's live address made into its timeshift address.
        QTest::newRow("xc, live/…/id.ts")
            << "http://panel.example:8080/live/user1/pass1/1234.ts" << QByteArray("xc") << QString() << 0
            << "http://panel.example:8080/timeshift/user1/pass1/45/2026-12-15:18-30/1234.ts";
        // The short form has neither "/live/" nor an extension; the result gets .ts. The path
        // holds the length in minutes (2700 / 60 = 45) and the start on the server's clock, so
        // 18:30 UTC is written 19-30.
        QTest::newRow("xc, short form, server an hour east")
            << "http://panel.example/user1/pass1/77" << QByteArray("xc") << QString() << 3600
            << "http://panel.example/timeshift/user1/pass1/45/2026-12-15:19-30/77.ts";
        QTest::newRow("xc, m3u8 stays m3u8") << "https://panel.example/live/u/p/5.m3u8" << QByteArray("xc") << QString()
                                             << 0 << "https://panel.example/timeshift/u/p/45/2026-12-15:18-30/5.m3u8";

        // Placeholder families, each in one template.
        QTest::newRow("${…} names") << "http://live.example/a" << QByteArray("default")
                                    << "http://ar.example/a?s=${start}&e=${end}&t=${timestamp}&n=${now}&o=${offset}"
                                    << 0
                                    << "http://ar.example/a?s=1797359400&e=1797362100&t=1797364800&n=1797364800&o=5400";
        // Duration is stop minus start, 2700 seconds. Offset is how far the start lies behind now,
        // 5400 seconds, and has nothing to do with the time zone.
        QTest::newRow("now, timestamp, duration, offset")
            << "http://live.example/a" << QByteArray("default")
            << "http://ar.example/a?n={now}&t={timestamp}&d={duration}&o={offset}" << 0
            << "http://ar.example/a?n=1797364800&t=1797364800&d=2700&o=5400";
        // N divides the value in whole numbers: 2700 / 60 = 45 and 5400 / 60 = 90, while 5400 /
        // 3600 = 1.5 is cut to 1.
        QTest::newRow("{duration:N} and {offset:N}")
            << "http://live.example/a" << QByteArray("default")
            << "http://ar.example/a?min={duration:60}&ago={offset:60}&h={offset:3600}&sec={duration:1}" << 0
            << "http://ar.example/a?min=45&ago=90&h=1&sec=2700";
        // Five hours west of UTC turns 18:30:00 into 13:30:00. All six letters describe the start
        // of the programme.
        QTest::newRow("{Y}{m}{d}{H}{M}{S} in the server's zone")
            << "http://live.example/a" << QByteArray("default") << "http://ar.example/{Y}/{m}/{d}/{H}{M}{S}.ts"
            << -5 * 3600 << "http://ar.example/2026/12/15/133000.ts";
        // A format after the colon applies to the moment named before it: utc is the start, end
        // gives 19:15 and lutc gives hour 20 of now.
        QTest::newRow("{utc:…} and ${end:…} in letters")
            << "http://live.example/a" << QByteArray("default")
            << "http://ar.example/{utc:Y-m-d_H-M-S}/${end:YmdHM}/{lutc:H}" << 0
            << "http://ar.example/2026-12-15_18-30-00/202612151915/20";
        // Here (b) takes the start and (e) the end, and case matters: MM is the month and mm the
        // minutes. {(b)yy}{(b)M}{(b)d} becomes 26, 12 and 15, joined to 261215.
        QTest::newRow("${(b)…} and {(e)…} patterns")
            << "http://live.example/a" << QByteArray("default")
            << "http://ar.example/${(b)yyyy-MM-dd}/${(b)HH.mm.ss}-{(e)HH.mm}/{(b)yy}{(b)M}{(b)d}" << 0
            << "http://ar.example/2026-12-15/18.30.00-19.15/261215";
        // A divisor of zero or one that is no number cannot be used, so the text stays as written.
        // One bad placeholder must not stop the good {utc} after it from being filled in.
        QTest::newRow("unknown and broken placeholders left as they are")
            << "http://live.example/a" << QByteArray("default")
            << "http://ar.example/{channel}/{duration:0}/{offset:x}/{utc}/{unclosed" << 0
            << "http://ar.example/{channel}/{duration:0}/{offset:x}/1797359400/{unclosed";

        // The playlist's headers ("|Name=value") go with the archive's link.
        QTest::newRow("the stream's headers kept")
            << "http://live.example/ch1.m3u8|User-Agent=Box/1&Referer=http://r/" << QByteArray("shift") << QString()
            << 0 << "http://live.example/ch1.m3u8?utc=1797359400&lutc=1797364800|User-Agent=Box/1&Referer=http://r/";
        // The stream's headers are a fallback: they are carried over only when the template brings
        // none, and the two sets are not mixed.
        QTest::newRow("a template's own headers win")
            << "http://live.example/ch1.m3u8|User-Agent=Box/1" << QByteArray("default")
            << "http://ar.example/{utc}.m3u8|User-Agent=Archive/2" << 0
            << "http://ar.example/1797359400.m3u8|User-Agent=Archive/2";
    }
    void address()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, mode);
        QFETCH(QString, source);
        QFETCH(int, zoneOffset);
        QFETCH(QString, expected);
        // kTimes is in milliseconds while the expected addresses hold seconds, so a missing
        // division by 1000 would show in nearly all rows.
        const CatchupLink got = Catchup::address(link, spec(mode, source), kTimes, QTimeZone(zoneOffset));
        QVERIFY2(got.allowed(), qPrintable(got.refusal));
        QCOMPARE(got.link, expected);
    }

    // A template never makes a channel open a local file or another
    // protocol, and a mode without an address form refuses.
    void refused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("stop");
        // Matching a part of the text ties each row to its own reason; without it a row could pass
        // because some other check refused first.
        QTest::addColumn<QString>("why"); // a part of the refusal

        // The times default to the finished programme, so a row gives its own only when the times
        // are the reason for the refusal.
        const auto row = [](const char *name, const char *link, const char *mode, const char *source, const char *why,
                            qint64 start = kStart, qint64 stop = kStop) {
            QTest::newRow(name) << QString::fromUtf8(link) << QByteArray(mode) << QString::fromUtf8(source) << start
                                << stop << QString::fromUtf8(why);
        };
        row("file: template", "http://live.example/a.m3u8", "default", "file:///etc/passwd?{utc}", "network stream");
        row("file: without slashes", "http://live.example/a.m3u8", "default", "file:/home/user/{utc}.ts",
            "network stream");
        // Appending keeps the stream's own beginning, so a local path stays local. The check
        // therefore has to look at the finished address and not just at the template.
        row("local path made by appending", "/srv/a.ts", "append", "?utc={utc}", "scheme");
        row("libavfilter device", "http://live.example/a.m3u8", "default", "av://lavfi:testsrc", "network stream");
        // rtmp is a network protocol, so this row gets past the check for network streams and is
        // stopped by the comparison with the stream's http.
        row("another protocol", "http://live.example/a.m3u8", "default", "rtmp://archive.example/{utc}",
            "not of the stream's protocol");
        row("udp from https", "https://live.example/a.m3u8", "default", "udp://239.0.0.1:1234?{utc}",
            "not of the stream's protocol");
        row("a template that hides a host", "http://live.example/a.m3u8", "default", "http:///{utc}", "no host");
        row("no template", "http://live.example/a.m3u8", "default", "", "catchup-source");
        // An unknown mode means no archive. It does not fall back to the default mode, even though
        // a usable template is given.
        row("unknown mode", "http://live.example/a.m3u8", "vod", "http://ar.example/{utc}", "no archive");
        // Links of this form name an account's stream without its server. They are turned into
        // addresses by Catchup::xtreamAddress, which also needs the account.
        row("an account's own link", "xtream:acc1/live/5", "shift", "", "network stream");
        // The flussonic form rewrites the last part of the path, and "channel1" is none of the
        // names it knows how to rewrite.
        row("flussonic, no file", "http://fl.example/channel1", "flussonic", "", "form");
        row("flussonic, other file", "http://fl.example/channel1/stream.mp4", "flussonic", "", "form");
        // The last part of a panel's live address has to be the stream's number; "index" is not
        // one, so no timeshift address can be made.
        row("xc, no numeric id", "http://panel.example/hls/channel/index.m3u8", "xc", "", "provider panel");
        // The start equals now, the nearest case: a programme starting this very moment has
        // nothing to replay yet.
        row("not started", "http://live.example/a.m3u8", "shift", "", "not started", kNow, kNow + 60'000);
        row("no length", "http://live.example/a.m3u8", "shift", "", "no length", kStart, kStart);
    }
    void refused()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, mode);
        QFETCH(QString, source);
        QFETCH(qint64, start);
        QFETCH(qint64, stop);
        QFETCH(QString, why);
        const CatchupLink got = Catchup::address(link, spec(mode, source), {start, stop, kNow});
        QVERIFY2(!got.allowed(), qPrintable(got.link));
        // A refusal must leave the link empty, so a caller that looks only at the link cannot open
        // a half-made address.
        QVERIFY(got.link.isEmpty());
        QVERIFY2(got.refusal.contains(why), qPrintable(got.refusal));
    }

    void archiveWindow_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("days");
        // Negative values put the start after now, as in the "still to come" row.
        QTest::addColumn<qint64>("agoMs"); // the programme's start before now
        QTest::addColumn<bool>("inside");
        // The far edge belongs to the archive; the next row is one millisecond older and falls
        // outside.
        QTest::newRow("three days, exactly") << QByteArray("shift") << QByteArray("3") << 3 * kDay << true;
        QTest::newRow("three days and a moment") << QByteArray("shift") << QByteArray("3") << 3 * kDay + 1 << false;
        QTest::newRow("started a moment ago") << QByteArray("shift") << QByteArray("3") << qint64(1) << true;
        // The near edge does not belong to it: a start equal to now is outside, in line with the
        // "not started" refusal.
        QTest::newRow("starts now") << QByteArray("shift") << QByteArray("3") << qint64(0) << false;
        QTest::newRow("still to come") << QByteArray("shift") << QByteArray("3") << -kDay << false;
        // Missing days read as 0, and inArchive then takes five days. This row and the next pin
        // both sides of that edge.
        QTest::newRow("days not said: five") << QByteArray("xc") << QByteArray() << 5 * kDay << true;
        QTest::newRow("days not said: not six") << QByteArray("xc") << QByteArray() << 5 * kDay + 1 << false;
        // "7d" is not read as 7: a start six days back would then be inside. It counts as not
        // said, so the five days apply.
        QTest::newRow("days unreadable: five") << QByteArray("xc") << QByteArray("7d") << 6 * kDay << false;
        // 99999 is more than a quint16 can hold, so the number has to be limited before it is
        // stored. The row checks that a start exactly 365 days back is still inside.
        QTest::newRow("days beyond a year: a year") << QByteArray("xc") << QByteArray("99999") << 365 * kDay << true;
        // Days alone do not make an archive: without a mode even yesterday's programme is outside.
        QTest::newRow("no archive") << QByteArray("") << QByteArray("7") << kDay << false;
    }
    void archiveWindow()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, days);
        QFETCH(qint64, agoMs);
        QFETCH(bool, inside);
        const CatchupSpec s{QString(), Catchup::daysFromText(days), Catchup::modeFromText(mode)};
        QCOMPARE(Catchup::inArchive(s, kNow - agoMs, kNow), inside);
    }

    // Entries inherit the header's description attribute by attribute; the
    // records are the same whether or not the guide is asked for.
    void playlistAttributes()
    {
        // The header gives shift and 3 days. C replaces only the days, and D replaces mode and
        // source but keeps the 3 days. E's unknown mode overrides the header's shift and leaves E
        // with no archive. F's " 2 " is read without its spaces. G's attributes are not the one
        // looked for, so it inherits everything.
        const QString text =
            QStringLiteral("#EXTM3U x-tvg-url=\"http://g/a.xml\" catchup=\"shift\" catchup-days=\"3\"\n"
                           "#EXTINF:-1 tvg-id=\"a.uk\",A\nhttp://h/a\n"
                           "#EXTINF:-1,B\nhttp://h/b\n"
                           "#EXTINF:-1 catchup-days=\"7\",C\nhttp://h/c\n"
                           "#EXTINF:-1 catchup=\"default\" catchup-source=\"http://ar/d/{utc}.ts\",D\nhttp://h/d\n"
                           "#EXTINF:-1 catchup=\"no-such-mode\",E\nhttp://h/e\n"
                           "#EXTINF:-1 catchup=\"xc\" catchup-days=\" 2 \",F\nhttp://h/f\n"
                           "#EXTINF:-1 CATCHUP=\"fs\" xcatchup=\"fs\",G\nhttp://h/g\n"
                           "#EXTINF:-1 catchup=\"shift\",No address\n");
        GuideRefs refs;
        const auto items = parseM3u(text, nullptr, nullptr, nullptr, &refs);
        QVERIFY(items);
        // All eight entries become records, including E and the one without an address, though
        // neither of those two has an archive description.
        QCOMPARE(items->size(), 8);
        QCOMPARE(describe(refs.catchup), (QStringList{
                                             "http://h/a shift/3/", "http://h/b shift/3/", "http://h/c shift/7/",
                                             "http://h/d default/3/http://ar/d/{utc}.ts", "http://h/f xc/2/",
                                             "http://h/g shift/3/", // names are lower case: CATCHUP is not catchup
                                         }));
        // Entries saying the same share one description.
        QCOMPARE(refs.catchup.specs.size(), 5);
        QCOMPARE(refs.urls, QStringList{"http://g/a.xml"});

        // The same text without a GuideRefs: collecting the descriptions must not change the
        // records themselves.
        const auto plain = parseM3u(text);
        // Compared first, since a failed QCOMPARE leaves the function and the loop below can then
        // index both lists with one counter.
        QCOMPARE(plain->size(), items->size());
        for (qsizetype i = 0; i < items->size(); ++i)
            QCOMPARE(plain->at(i)->toJsonText(), items->at(i)->toJsonText());

        // What the player is handed for a past programme of D.
        CatchupRegistry registry;
        // After merging, descriptions are looked up by the stream's link, which is how the
        // player's side gets from a channel to its archive.
        registry.merge(refs.catchup);
        QCOMPARE(registry.size(), 6);
        const CatchupLink d =
            Catchup::address(QStringLiteral("http://h/d"), registry.specFor(QStringLiteral("http://h/d")), kTimes);
        QCOMPARE(d.link, QStringLiteral("http://ar/d/1797359400.ts"));
        // Asking for a link with no archive is allowed and gives a description whose mode is None.
        QCOMPARE(registry.specFor(QStringLiteral("http://h/e")).mode, CatchupMode::None);
    }

    // A template alone means the default mode; a header that says nothing
    // gives entries nothing; a second header line adds what the first left out.
    void playlistDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("template alone") << "#EXTM3U\n#EXTINF:-1 catchup-source=\"?t={utc}\",A\nhttp://h/a\n"
                                        << QStringList{"http://h/a default/0/?t={utc}"};
        // Both entries inherit the header's template. A names its own mode; B names none, and
        // since it now has a template it gets the default mode.
        QTest::newRow("header template, entry mode")
            << "#EXTM3U catchup-source=\"http://ar/{utc}\"\n#EXTINF:-1 catchup=\"append\",A\nhttp://h/a\n"
               "#EXTINF:-1,B\nhttp://h/b\n"
            << QStringList{"http://h/a append/0/http://ar/{utc}", "http://h/b default/0/http://ar/{utc}"};
        // Days without a mode or a template describe nothing that could be replayed, so the entry
        // is not listed.
        QTest::newRow("nothing said") << "#EXTM3U\n#EXTINF:-1 catchup-days=\"4\",A\nhttp://h/a\n" << QStringList{};
        // The first value of an attribute stays: xc is kept over the later shift, and the days
        // come from the second line because the first had none.
        QTest::newRow("two header lines") << "#EXTM3U catchup=\"xc\"\n#EXTM3U catchup=\"shift\" catchup-days=\"2\"\n"
                                             "#EXTINF:-1,A\nhttp://h/a\n"
                                          << QStringList{"http://h/a xc/2/"};
        // Header lines count only before the first entry. The late one changes neither A, already
        // read, nor B after it.
        QTest::newRow("a header after an entry is no header")
            << "#EXTINF:-1,A\nhttp://h/a\n#EXTM3U catchup=\"shift\"\n#EXTINF:-1,B\nhttp://h/b\n"
            << QStringList{};
    }
    void playlistDefaults()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        GuideRefs refs;
        QVERIFY(parseM3u(text, nullptr, nullptr, nullptr, &refs));
        QCOMPARE(describe(refs.catchup), expected);
    }

    // A provider account's archive: tv_archive and tv_archive_duration in
    // its list of live streams, replayed through the panel's timeshift form.
    void xtreamArchive()
    {
        // Numbers arrive both bare and in quotes, so both forms appear here for the flag, and the
        // duration is given once as text and once as a number.
        const QByteArray body = R"([
            {"stream_id": 11, "name": "Archived", "tv_archive": 1, "tv_archive_duration": "3"},
            {"stream_id": 12, "name": "Archived, days not said", "tv_archive": "1"},
            {"stream_id": 13, "name": "No archive", "tv_archive": 0, "tv_archive_duration": 7}
        ])";
        const auto list = XtreamDocuments::readList(body, XtreamKind::Live, u"acc1", {});
        QVERIFY(list);
        // The streams are keyed by the account's own link form, so the lookup has to build the
        // link with the same account name, kind and number.
        const auto specOf = [&](qint64 id) {
            return Catchup::fromXtream(list->streams.value(XtreamAddress::link(u"acc1", XtreamKind::Live, id)));
        };
        QCOMPARE(specOf(11), (CatchupSpec{QString(), 3, CatchupMode::Xtream}));
        // Days not said stay 0 here; the five-day default is applied by inArchive and not stored.
        QCOMPARE(specOf(12), (CatchupSpec{QString(), 0, CatchupMode::Xtream}));
        // The flag decides: with tv_archive at 0, the duration of 7 is ignored.
        QCOMPARE(specOf(13).mode, CatchupMode::None);
        QVERIFY(Catchup::inArchive(specOf(11), kNow - 3 * kDay, kNow));
        QVERIFY(!Catchup::inArchive(specOf(11), kNow - 3 * kDay - 1, kNow));

        // The values are chosen to need care in a path: the server has a base path to keep, and
        // "@", "/" and "&" must be percent-encoded, or the "/" in the password would split it into
        // two path parts.
        const XtreamAccount account{QUrl(QStringLiteral("http://panel.example:8080/base")), QStringLiteral("me@x"),
                                    QStringLiteral("p/w&1")};
        const auto link = XtreamAddress::parseLink(XtreamAddress::link(u"acc1", XtreamKind::Live, 11));
        QVERIFY(link);
        // Two hours east of UTC, 18:30 becomes 20-30. The base path stays in front of "timeshift".
        const StreamAddressVerdict own = Catchup::xtreamAddress(*link, account, kTimes, QTimeZone(2 * 3600));
        QVERIFY2(own.allowed(), qPrintable(own.refusal));
        QCOMPARE(own.address,
                 QStringLiteral("http://panel.example:8080/base/timeshift/me%40x/p%2Fw%261/45/2026-12-15:20-30/11.ts"));
        // An unknown zone name falls back to UTC, hence 18-30. The last argument names another
        // server, which replaces the panel's whole address, port and base path included, while
        // user and password stay the account's.
        const StreamAddressVerdict elsewhere =
            Catchup::xtreamAddress(*link, account, kTimes, Catchup::zoneNamed(QStringLiteral("no/such zone")),
                                   QUrl(QStringLiteral("https://streams.example")));
        QCOMPARE(elsewhere.address,
                 QStringLiteral("https://streams.example/timeshift/me%40x/p%2Fw%261/45/2026-12-15:18-30/11.ts"));

        // Only live streams have an archive, so a film's link is refused although its number,
        // account and times are the same.
        const auto film = XtreamAddress::parseLink(XtreamAddress::link(u"acc1", XtreamKind::Movie, 11, u"mkv"));
        QVERIFY(!Catchup::xtreamAddress(*film, account, kTimes, QTimeZone::utc()).allowed());
        // This start equals now, so the rule that a programme must have started holds for accounts
        // as it does for playlist links.
        QVERIFY(!Catchup::xtreamAddress(*link, account, {kNow, kNow + 1, kNow}, QTimeZone::utc()).allowed());
        // The account's server address is checked as well: one that points to local files gives no
        // address.
        const XtreamAccount local{QUrl(QStringLiteral("file:///srv")), QStringLiteral("u"), QStringLiteral("p")};
        QVERIFY(!Catchup::xtreamAddress(*link, local, kTimes, QTimeZone::utc()).allowed());
    }
};

// The .moc include has to follow the class, because Q_OBJECT is used in a .cpp file and the
// generated code needs the full definition.
QTEST_GUILESS_MAIN(TestCatchup)
#include "tst_catchup.moc"
