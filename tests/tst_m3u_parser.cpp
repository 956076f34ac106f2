/*
 * Checks the M3U playlist parser by comparing what it reads with expected records, headers and
 * errors. Data tables feed short texts, each with one rule, and whole corpus files into the text
 * parser, the byte parser and the splitter for headers written onto an address. Records are
 * compared as plain lists of strings; where two routes should agree, such as text against bytes or
 * one line ending against another, one result serves as the reference for the other. The tests
 * keep no state between them, so they can run alone or in another order.
 */
#include "catalogue/playlist_loader.h"
#include "playlist/playlist_body.h"
#include "playlist/m3u_parser.h"
#include "playlist/string_pool.h"
#include "test_environment.h"

#include <QFile>
#include <QtTest>

using Fields = QList<QStringList>; // duration, name, logo, groupTitle, link per record

// Turns the records, which are held by pointer, into lists of their texts, so that two separate
// parses can be compared by content and a failure concerns values, not addresses.
static Fields fieldsOf(const PlaylistItems &items)
{
    Fields out;
    // The order of the five fields has to match the expected rows in the tables below, because
    // QCOMPARE goes by position alone.
    for (const auto &i : items)
        out << QStringList{i->duration(), i->name(), i->logo(), i->groupTitle(), i->link()};
    return out;
}

class TestM3uParser : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Fields>("expected");
        QTest::newRow("attributes and address")
            << "#EXTM3U\n#EXTINF:-1 tvg-logo=\"L\" group-title=\"News\",Channel One\nhttp://a/1\n"
            << Fields{{"-1", "Channel One", "L", "News", "http://a/1"}};
        // The entry text is what follows "#EXTINF:", here "-1,Channel One". Its first space comes
        // after "Channel", so the duration is "-1,Channel", while the name is still what follows
        // the last comma.
        QTest::newRow("no attributes: duration up to the first space")
            << "#EXTINF:-1,Channel One\nu" << Fields{{"-1,Channel", "Channel One", "", "", "u"}};
        // The last comma decides even when the name itself contains one: of "News, Weather" just "
        // Weather" is taken, then trimmed.
        QTest::newRow("name after the last comma")
            << "#EXTINF:-1 group-title=\"G\",News, Weather\nu" << Fields{{"-1", "Weather", "", "G", "u"}};
        // The entry text starts with a space, so the duration, which ends at the first space, is
        // empty. Without a comma the name falls back to the whole text.
        QTest::newRow("no comma: whole entry text trimmed")
            << "#EXTINF:  Plain Name  \nu" << Fields{{"", "Plain Name", "", "", "u"}};
        QTest::newRow("empty attribute value")
            << "#EXTINF:-1 tvg-logo=\"\" group-title=\"X\",N\nu" << Fields{{"-1", "N", "", "X", "u"}};
        // An empty value does not end the search for an attribute. The search goes on and finds
        // tvg-logo inside x-tvg-logo, so a longer name ending in the wanted one counts here,
        // unlike for the header attributes further down.
        QTest::newRow("empty value, later occurrence matches")
            << "#EXTINF:-1 tvg-logo=\"\" x-tvg-logo=\"M\",N\nu" << Fields{{"-1", "N", "M", "", "u"}};
        // An entry with no address still becomes a record, with an empty link; it neither
        // disappears nor takes the address of the next entry.
        QTest::newRow("entry without address, then another")
            << "#EXTINF:-1,A\n#EXTINF:-1,B\nb" << Fields{{"-1,A", "A", "", "", ""}, {"-1,B", "B", "", "", "b"}};
        QTest::newRow("second address line wins") << "#EXTINF:-1,A\nfirst\nsecond\n"
                                                  << Fields{{"-1,A", "A", "", "", "second"}};
        // Names are trimmed but links are not, so the spaces on both sides are part of the
        // expected value.
        QTest::newRow("address keeps its spaces") << "#EXTINF:-1,A\n  http://x  \n"
                                                  << Fields{{"-1,A", "A", "", "", "  http://x  "}};
        QTest::newRow("lone CR terminators")
            << "#EXTM3U\r#EXTINF:-1,A\rhttp://a\r#EXTINF:-1,B\rhttp://b"
            << Fields{{"-1,A", "A", "", "", "http://a"}, {"-1,B", "B", "", "", "http://b"}};
        QTest::newRow("CRLF terminators") << "#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n"
                                          << Fields{{"-1,A", "A", "", "", "http://a"}};
        // An entry has to start in the first column. The leading space makes the second line an
        // address, so there is one record, and that line is its link.
        QTest::newRow("indented entry line is an address line") << "#EXTINF:-1,A\n #EXTINF:-1,B\n"
                                                                << Fields{{"-1,A", "A", "", "", " #EXTINF:-1,B"}};
        QTest::newRow("byte-order mark before the header")
            << QString(QChar(0xFEFF)) + "#EXTM3U\n#EXTINF:-1,A\nu" << Fields{{"-1,A", "A", "", "", "u"}};
        // Until an entry line has been seen there is no record to attach an address to. The entry
        // that follows must not inherit the stray one, so its link stays empty.
        QTest::newRow("address before the first entry is ignored") << "http://stray\n#EXTINF:-1,A\n"
                                                                   << Fields{{"-1,A", "A", "", "", ""}};
        // The match is case-sensitive. Finding no entry is a success with an empty list, not a
        // failure: rules() requires a value for this row too.
        QTest::newRow("lower-case extinf is no entry") << "#extinf:-1,A\nu" << Fields{};
        // With the colon there are eight characters, which is enough for a valid entry whose texts
        // are all empty. Without it the whole parse fails, see bareExtinfFailsTheWholeDownload().
        QTest::newRow("eight characters: empty entry text") << "#EXTINF:\nu" << Fields{{"", "", "", "", "u"}};
        const QString bomA = QChar(0xFEFF) + QString("A");
        // U+00A0, U+3000 and U+2003 count as white space and are trimmed. U+FEFF does not, so it
        // stays in the second name, and also in that entry's duration, which has no space to end
        // at.
        QTest::newRow("name trimmed of wide spaces, not of U+FEFF")
            << QString::fromUtf8("#EXTINF:-1 group-title=\"Новости\",\u00A0\u3000Ünï code\u2003\nu\n"
                                 "#EXTINF:-1,\uFEFFA\nv")
            << Fields{{"-1", "Ünï code", "", "Новости", "u"}, {"-1," + bomA, bomA, "", "", "v"}};
        // The entry is recognised by "#EXTINF" alone, and one whole character after it is skipped,
        // whatever it is. The emoji takes two UTF-16 units, so skipping a single unit would leave
        // half of it in front of "-1,A".
        QTest::newRow("eighth character beyond ASCII")
            << QString::fromUtf8("#EXTINF😀-1,A\nu") << Fields{{"-1,A", "A", "", "", "u"}};
    }
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(Fields, expected);
        const auto items = parseM3u(text);
        QVERIFY(items.has_value());
        QCOMPARE(fieldsOf(*items), expected);
    }

    // Every line-ending style reads the same records, in one pass over the
    // text (a lone "\r" once made each line scan on to the next "\n").
    void lineEndings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("lone CR") << "\r";
        QTest::newRow("CRLF") << "\r\n";
        // Each line is followed by an empty one in this style. Empty lines must not count as
        // addresses: the last address line wins, so they would wipe out the links.
        QTest::newRow("lone CR inside one LF-terminated line") << "\r\r";
    }
    void lineEndings()
    {
        QFETCH(QString, ending);
        const QByteArray index = TestEnvironment::corpusBytes("index.m3u");
        QVERIFY(!index.isEmpty());
        QString lf = QString::fromUtf8(index);
        QString converted = lf;
        converted.replace(u'\n', ending);
        if (ending == "\r\r") // the whole playlist as one line of lone "\r", ending in "\n"
            converted += u'\n';
        // The LF text is the reference; the converted copy has to give the same records field by
        // field.
        const auto want = parseM3u(lf), got = parseM3u(converted);
        QVERIFY(want && got);
        // The fixed count guards against both parses going wrong in the same way, which the
        // comparison below would not notice.
        QCOMPARE(got->size(), 12791);
        QCOMPARE(fieldsOf(*got), fieldsOf(*want));
    }

    // "#EXTINF" alone has seven characters, so there is no eighth to step over. One such line
    // makes the parser return no value at all, even though the entries before and after it are
    // well formed.
    void bareExtinfFailsTheWholeDownload()
    {
        QVERIFY(!parseM3u(QStringLiteral("#EXTINF:-1,A\nu\n#EXTINF\n#EXTINF:-1,B\n")).has_value());
    }

    void recordsShareTheirChannelsTexts()
    {
        // One pool across two playlists, as the loader keeps it for a run.
        StringPool pool;
        // The pool outlives both calls and is handed to each, so a text met in the second playlist
        // can reuse the storage made for the first.
        const auto first = parseM3u(QStringLiteral("#EXTINF:-1 tvg-logo=\"l\" group-title=\"News\",A\nhttp://a\n"
                                                   "#EXTINF:-1 group-title=\"News\",B\nhttp://b\n"),
                                    &pool);
        const auto second = parseM3u(QStringLiteral("#EXTINF:-1 tvg-logo=\"l\" group-title=\"UK\",A\nhttp://a\n"
                                                    "#EXTINF:-1 group-title=\"UK\",B renamed\nhttp://b\n"),
                                     &pool);
        QVERIFY(first && first->size() == 2 && second && second->size() == 2);
        const PlaylistItem &a1 = *first->at(0), &b1 = *first->at(1), &a2 = *second->at(0), &b2 = *second->at(1);
        QVERIFY(&a1 != &a2); // every entry is a record of its own
        // Comparing constData() compares addresses: equal pointers mean that both strings share
        // one buffer, where equal texts alone would not prove it.
        QCOMPARE(a1.groupTitle().constData(), b1.groupTitle().constData());
        // Name and logo are shared across the playlists although the group differs, "News" in one
        // and "UK" in the other. Sharing therefore works per text and does not need the whole
        // record to match.
        QCOMPARE(a2.name().constData(), a1.name().constData());
        QCOMPARE(a2.logo().constData(), a1.logo().constData());
        QCOMPARE(a2.groupTitle(), QString("UK"));
        // The same address under another name keeps that name.
        QCOMPARE(b2.name(), QString("B renamed"));
        // The record from the first playlist must keep its own name after the second one has
        // brought another name for the same address.
        QCOMPARE(b1.name(), QString("B"));
        QCOMPARE(b2.link().constData(), b1.link().constData());
        // Texts beyond ASCII are matched by their characters; a leading U+FEFF is one.
        const auto third = parseM3u(
            QString::fromUtf8("#EXTINF:-1,Ü\nhttp://ü\n#EXTINF:-1,\uFEFFÜ\nhttp://ü\n#EXTINF:-1,Ü\nhttp://ü\n"), &pool);
        QVERIFY(third && third->size() == 3);
        // The first and third names are the same text and share storage even with the differing
        // middle name read between them.
        QCOMPARE(third->at(2)->name().constData(), third->at(0)->name().constData());
        // A lookup that ignored the leading U+FEFF would hand back the plain "Ü" already in the
        // pool, and the mark would be lost.
        QCOMPARE(third->at(1)->name(), QChar(0xFEFF) + QString("Ü"));
        QCOMPARE(third->at(1)->link().constData(), third->at(0)->link().constData());
    }

    // Headers an entry asks for, beside the records: by attribute on the
    // entry line or by option line before (or after) its address.
    void streamHeaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<StreamHeadersList>("expected");
        // The value contains a comma, quotes and an equals sign. On an option line it runs to the
        // end of the line, so none of these may cut it short.
        const QString ua = "Mozilla/5.0 (X11; Linux, \"quoted\" x=1) Gecko";
        QTest::newRow("option lines") << "#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=" + ua +
                                             "\n#EXTVLCOPT:http-referrer=http://r/\nhttp://a\n"
                                      << StreamHeadersList{{"http://a", {ua, "http://r/"}}};
        QTest::newRow("attributes") << "#EXTINF:-1 tvg-id=\"x\" http-referrer=\"http://r/\" http-user-agent=\"UA 1\" "
                                       "group-title=\"G\",A\nhttp://a"
                                    << StreamHeadersList{{"http://a", {"UA 1", "http://r/"}}};
        // When both forms name the same header, the option line replaces the attribute's value,
        // "new" over "old".
        QTest::newRow("option line over attribute")
            << "#EXTINF:-1 http-user-agent=\"old\",A\n#EXTVLCOPT:http-user-agent=new\nhttp://a"
            << StreamHeadersList{{"http://a", {"new", ""}}};
        // Quotes around the whole option value are removed and outer spaces trimmed, while quotes
        // inside a value, as in the first row, are kept. "http-referer" is accepted beside
        // "http-referrer".
        QTest::newRow("quoted option value, header spelling of referrer")
            << "#EXTINF:0,A\n#EXTGRP:News\n#EXTVLCOPT:http-user-agent=\"Dalvik/2.1.0 (Linux;)\"\n"
               "#EXTVLCOPT:http-referer= http://r/ \nhttp://a"
            << StreamHeadersList{{"http://a", {"Dalvik/2.1.0 (Linux;)", "http://r/"}}};
        // An option line belongs to the entry it follows until the next entry line begins, so U
        // goes to A although A's address has already been read.
        QTest::newRow("option line after the address")
            << "#EXTINF:-1,A\nhttp://a\n#EXTVLCOPT:http-user-agent=U\n#EXTINF:-1,B\nhttp://b"
            << StreamHeadersList{{"http://a", {"U", ""}}};
        QTest::newRow("only the entry that names them")
            << "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1 http-user-agent=\"U\",B\nhttp://b\n#EXTINF:-1,C\nhttp://c"
            << StreamHeadersList{{"http://b", {"U", ""}}};
        // Header names must match in full: neither the "x-" prefix nor the "-x" suffix counts. An
        // empty value is no header, and an entry left with none is not listed.
        QTest::newRow("other options, longer names, empty values")
            << "#EXTINF:-1 x-http-user-agent=\"no\" http-referrer=\"\",A\n#EXTVLCOPT:network-caching=1000\n"
               "#EXTVLCOPT:http-user-agent=\n#EXTVLCOPT:http-user-agent-x=no\nhttp://a"
            << StreamHeadersList{};
        // Headers are listed by address, so A, which has none, is dropped with its agent. Neither
        // that agent nor the one before the first entry may pass to B.
        QTest::newRow("no address, or before any entry")
            << "#EXTVLCOPT:http-user-agent=U\n#EXTINF:-1 http-user-agent=\"U\",A\n#EXTINF:-1,B\nhttp://b"
            << StreamHeadersList{};
        QTest::newRow("name with a comma after the attributes")
            << "#EXTINF:-1 http-user-agent=\"U, V\",News, Weather\nhttp://a"
            << StreamHeadersList{{"http://a", {"U, V", ""}}};
    }
    void streamHeaders()
    {
        QFETCH(QString, text);
        QFETCH(StreamHeadersList, expected);
        StreamHeadersList headers;
        // The two null pointers leave out the string pool and the error text, so headers are the
        // one extra result asked for.
        const auto withHeaders = parseM3u(text, nullptr, nullptr, &headers);
        const auto without = parseM3u(text);
        QVERIFY(withHeaders && without);
        QCOMPARE(headers, expected);
        QCOMPARE(fieldsOf(*withHeaders), fieldsOf(*without)); // the records are the same either way
    }

    // A 15 MB entry line full of "http-" names, its '=' far at the end: the
    // search for the headers goes over the line once, not once per name.
    void longAttributeLine_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<StreamHeadersList>("expected");
        // The only equals sign comes after the last "http-x", so a search that looked for one from
        // each name would run to the end of the line each time.
        QTest::newRow("no header named") << QByteArray("=\"v\"") << StreamHeadersList{};
        QTest::newRow("a header at the end")
            << QByteArray(" http-user-agent=\"U\"") << StreamHeadersList{{"http://a", {"U", ""}}};
    }
    void longAttributeLine()
    {
        QFETCH(QByteArray, tail);
        QFETCH(StreamHeadersList, expected);
        // "http-x " is 7 bytes, so 15728640 / 7 gives 2246948 names in one line. Nothing here
        // measures time: a scan per name would show as a test that takes far too long.
        const QByteArray text =
            "#EXTINF:-1 " + QByteArray("http-x ").repeated(15 * 1024 * 1024 / 7) + tail + ",Name\nhttp://a\n";
        StreamHeadersList headers;
        const auto items = parseM3uUtf8(text, nullptr, nullptr, &headers);
        QVERIFY(items);
        QCOMPARE(items->size(), 1);
        QCOMPARE(items->first()->name(), QString("Name"));
        QCOMPARE(headers, expected);
    }

    // Headers written onto the address (Kodi's form): the player opens the
    // address before the bar with them; the record keeps the whole link.
    void pipeHeaders_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("referrer");
        QTest::newRow("agent and referrer")
            << "http://h/video.mp4|User-Agent=Mozilla/5.0 (Windows NT 6.1; rv:11.0) like Gecko&Referer=http://r/e.html"
            << "http://h/video.mp4"
            << "Mozilla/5.0 (Windows NT 6.1; rv:11.0) like Gecko"
            << "http://r/e.html";
        // Header names are matched without regard to case. Only "&" separates options, so the
        // semicolon inside the agent stays part of it.
        QTest::newRow("lower-case name, semicolons in the value")
            << "https://h/pl.m3u8|user-agent=RTP Play/2.0.26 (Linux;Android 11) ExoPlayerLib/2.11.8"
            << "https://h/pl.m3u8"
            << "RTP Play/2.0.26 (Linux;Android 11) ExoPlayerLib/2.11.8"
            << "";
        // Values are percent-decoded, and the first equals sign divides name from value: "A%20B=C"
        // becomes "A B=C".
        QTest::newRow("percent-encoded, equals sign in a value")
            << "http://h/a|Referer=http%3A%2F%2Fr%2F%3Fa%3D1&User-Agent=A%20B=C"
            << "http://h/a"
            << "A B=C"
            << "http://r/?a=1";
        QTest::newRow("referrer spelled out, other names ignored") << "http://h/a|Origin=http://o&referrer=http://r/"
                                                                   << "http://h/a"
                                                                   << ""
                                                                   << "http://r/";
        QTest::newRow("no bar") << "http://h/a?x=1&y=2"
                                << "http://h/a?x=1&y=2"
                                << ""
                                << "";
        // "b" has no equals sign and so is no option; the bar is then taken as part of the
        // address.
        QTest::newRow("a bar with no options stays") << "http://h/a|b"
                                                     << "http://h/a|b"
                                                     << ""
                                                     << "";
        // Splitting here would leave an empty address to open, so the link stays whole and its
        // agent is not read.
        QTest::newRow("nothing before the bar") << "|User-Agent=U"
                                                << "|User-Agent=U"
                                                << ""
                                                << "";
    }
    void pipeHeaders()
    {
        QFETCH(QString, link);
        QFETCH(QString, address);
        QFETCH(QString, agent);
        QFETCH(QString, referrer);
        const PipeSplit split = splitPipeHeaders(link);
        QCOMPARE(split.address, address);
        QCOMPARE(split.headers.userAgent, agent);
        QCOMPARE(split.headers.referrer, referrer);
    }

    // The collection's entries that ask for headers: every one is found, and
    // the records read are those read without looking for them.
    void streamHeadersOfTheCollection()
    {
        const QByteArray index = TestEnvironment::corpusBytes("index.m3u");
        QVERIFY(!index.isEmpty());
        const QString text = QString::fromUtf8(index);
        StreamHeadersList headers;
        const auto items = parseM3u(text, nullptr, nullptr, &headers);
        QVERIFY(items);
        QCOMPARE(fieldsOf(*items), fieldsOf(*parseM3u(text)));
        qsizetype agents = 0, referrers = 0;
        for (const StreamHeadersEntry &e : headers) {
            // Each test adds 0 or 1. An entry with both headers counts in both totals, so their
            // sum can exceed the length of the list.
            agents += !e.headers.userAgent.isEmpty();
            referrers += !e.headers.referrer.isEmpty();
            QVERIFY(!e.headers.userAgent.startsWith('"') && !e.headers.userAgent.endsWith(' '));
        }
        // Entries, not lines: a few entries repeat their option line.
        QCOMPARE(agents, 641);
        QCOMPARE(referrers, 198);
        StreamHeadersRegistry registry;
        registry.merge(headers);
        // first() needs a non-empty list, which the totals checked above guarantee.
        const StreamHeadersEntry &first = headers.first();
        QCOMPARE(registry.headersFor(first.link), first.headers);
        // An address that is not registered gives empty headers, so a caller can ask for any link
        // without checking first.
        QVERIFY(registry.headersFor("http://not-listed/").isEmpty());
    }

    // A UTF-8 body read as bytes gives what its decoded text gives: the same
    // records, headers, guide references and errors.
    void bytesReadAsTheText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray index = TestEnvironment::corpusBytes("index.m3u");
        // With an empty corpus file the next three rows would compare nothing with nothing and
        // pass.
        QVERIFY(!index.isEmpty());
        QTest::newRow("collection index") << index << QByteArray();
        QTest::newRow("collection index, lone CR") << QByteArray(index).replace('\n', '\r') << QByteArray();
        QTest::newRow("collection index, CRLF") << QByteArray(index).replace("\n", "\r\n") << QByteArray("text/plain");
        // Holds what could mislead a reader that searches bytes: an entry marker in the middle of
        // a line, an empty line, a second header line after entries have begun, mixed line endings
        // and a last line without one.
        const QByteArray entries = "#EXTINF:-1 tvg-id=\"a.uk\" tvg-logo=\"l\" group-title=\"Nëws\",Ä 😀\nhttp://a\n"
                                   "#EXTVLCOPT:http-user-agent=UA\n#EXTINF:-1 http-referrer=\"r\",B #EXTINF:-1,C\n"
                                   "\n#EXTM3U x-tvg-url=\"http://late\"\nhttp://b\n#EXTINF:0,é\r\nhttp://c";
        QTest::newRow("headers, guide, multi-byte names, no final line break")
            << "\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://g\"\n" + entries << QByteArray("audio/x-mpegurl; charset=utf-8");
        // A lone 0xE9 is not valid UTF-8, so the result depends on the charset in the content
        // type, and both routes must heed it alike.
        QTest::newRow("Latin-1 charset") << QByteArray("#EXTINF:-1,Caf\xE9\nhttp://a\n#EXTINF:-1,B\nhttp://b\n")
                                         << QByteArray("text/plain; charset=iso-8859-1");
        // The line breaks are escaped as a backslash and an "n" inside a JSON string, so the raw
        // bytes are a single line that starts with a quote. The body has to be unpacked before its
        // lines can be read.
        QTest::newRow("JSON string") << QByteArray("\"#EXTINF:-1,A\\nhttp://a\\n\"") << QByteArray("application/json");
        QTest::newRow("bare entry line in a later entry")
            << QByteArray("#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B\nhttp://b\n#EXTINF\nhttp://c\n") << QByteArray();
        // The bare entry line comes first, but the reference route decodes the whole body before
        // parsing. The byte route must therefore report the bad bytes too, not the fault it meets
        // first.
        QTest::newRow("bad UTF-8 after a bare entry line: the body's fault is told")
            << QByteArray("#EXTINF:-1,A\nhttp://a\n#EXTINF\n#EXTINF:-1,\xC3(\nhttp://c\n") << QByteArray();
        QTest::newRow("bad UTF-8 in the last entry")
            << QByteArray("#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,\xFF\n") << QByteArray();
        // 0xC0 0xAF is a two-byte form of "/", and 0xED 0xA0 0x80 encodes the surrogate U+D800.
        // Both have the shape of UTF-8 sequences but are forbidden, so checking lead and
        // continuation bytes alone is not enough.
        QTest::newRow("overlong and surrogate encodings")
            << QByteArray("#EXTINF:-1,\xC0\xAF\nhttp://a\n#EXTINF:-1,\xED\xA0\x80\n") << QByteArray();
        // The parser has no use for this line, but decoding covers it, so the byte route must
        // validate skipped lines as well.
        QTest::newRow("bad UTF-8 in a comment line")
            << QByteArray("#EXTINF:-1,A\nhttp://a\n# note \xC3\x28\n") << QByteArray();
        // 0xE2 announces three bytes and the body ends after two, so a check must not read past
        // the end.
        QTest::newRow("truncated character at the end") << QByteArray("#EXTINF:-1,A\nhttp://a\xE2\x82") << QByteArray();
        QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray();
        QTest::newRow("two byte-order marks: the second is text")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://g\"\n#EXTINF:-1,A\nhttp://a\n")
            << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("no entry at all") << QByteArray("#EXTM3U\nhttp://stray\n") << QByteArray();
    }
    void bytesReadAsTheText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QString wantError;
        StreamHeadersList wantHeaders;
        GuideRefs wantGuide;
        const auto text = decodePlaylistBody(body, contentType, &wantError);
        // If decoding fails the parser is not run, so wantError keeps the decoder's message.
        const auto want = text ? parseM3u(*text, nullptr, &wantError, &wantHeaders, &wantGuide) : std::nullopt;
        // Only the byte route gets a pool, which also shows that sharing texts does not change
        // them.
        StringPool pool;
        QString error;
        StreamHeadersList headers;
        GuideRefs guide;
        const auto got = parsePlaylistBody(body, contentType, &pool, &error, &headers, &guide);
        QCOMPARE(got.has_value(), want.has_value());
        QCOMPARE(error, wantError);
        // Both routes have failed with the same error by now, and there is no value to dereference
        // below.
        if (!want)
            return;
        QCOMPARE(fieldsOf(*got), fieldsOf(*want));
        QCOMPARE(headers, wantHeaders);
        QCOMPARE(guide.urls, wantGuide.urls);
        QCOMPARE(guide.channels, wantGuide.channels);
    }

    void corpusFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        // The index of the one record to compare in full, or -1 to check the count alone.
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("record"); // empty: not checked
        QTest::newRow("index") << "index.m3u" << 12791 << 0
                               << QStringList{
                                      "-1", "00s Replay",
                                      "https://images.pluto.tv/channels/62ba60f059624e000781c436/colorLogoPNG.png",
                                      "Movies", "https://jmp2.uk/plu-62ba60f059624e000781c436.m3u8"};
        QTest::newRow("category") << "index.category.m3u" << 13455 << -1 << QStringList{};
        QTest::newRow("language") << "index.language.m3u" << 14097 << -1 << QStringList{};
        QTest::newRow("country") << "index.country.m3u" << 14195 << -1 << QStringList{};
        QTest::newRow("region") << "index.region.m3u" << 61817 << -1 << QStringList{};
        QTest::newRow("bom crlf") << "edge/derived_bom_crlf_index_head.m3u" << 25 << -1 << QStringList{};
        QTest::newRow("lf no final newline")
            << "edge/derived_lf_no_final_newline_index_head.m3u" << 25 << -1 << QStringList{};
        QTest::newRow("ipp base: indented lines are addresses") << "edge/ipp_base.m3u" << 4 << -1 << QStringList{};
        QTest::newRow("ipp comment") << "edge/ipp_comment.m3u" << 1 << -1 << QStringList{};
        QTest::newRow("ipp duplicate") << "edge/ipp_duplicate.m3u" << 2 << -1 << QStringList{};
        QTest::newRow("ipp kodi") << "edge/ipp_kodi.m3u" << 1 << -1 << QStringList{};
        QTest::newRow("ipp pipe") << "edge/ipp_pipe.m3u" << 2 << -1 << QStringList{};
        QTest::newRow("ipp vlcopt") << "edge/ipp_vlcopt.m3u" << 1 << -1 << QStringList{};
        QTest::newRow("unsorted 2020") << "edge/iptv-org_2020-04-22_channels_unsorted.m3u" << 4532 << -1
                                       << QStringList{};
        // An entry without name or address still counts, and its record keeps its place in the
        // list with those fields empty.
        QTest::newRow("cn empty name, no url") << "edge/iptv-org_2020-05-11_channels_cn_empty_name_no_url.m3u" << 1266
                                               << 0 << QStringList{"-1", "", "", "", ""};
        QTest::newRow("ru missing url") << "edge/iptv-org_2021-01-10_channels_ru_missing_url.m3u" << 227 << -1
                                        << QStringList{};
        QTest::newRow("header only") << "edge/iptv-org_2026-08_streams_dm_header_only.m3u" << 0 << -1 << QStringList{};
        QTest::newRow("odd entries") << "edge/iptv-org_2026-08_streams_odd_entries.m3u" << 10 << -1 << QStringList{};
        QTest::newRow("edit playlist") << "edge/iptvtests_edit_playlist.m3u" << 2 << -1 << QStringList{};
        QTest::newRow("at, no final newline")
            << "edge/iptvtests_format_at_no_final_newline.m3u" << 2 << -1 << QStringList{};
        QTest::newRow("nl") << "edge/iptvtests_format_nl.m3u" << 5 << -1 << QStringList{};
        QTest::newRow("generate unsorted") << "edge/iptvtests_generate_unsorted.m3u" << 4 << -1 << QStringList{};
        QTest::newRow("hls master is no channel list")
            << "edge/iptvtests_hls_master_not_a_channel_list.m3u8" << 0 << -1 << QStringList{};
        QTest::newRow("wrong channel id") << "edge/iptvtests_validate_wrong_channel_id.m3u" << 1 << -1 << QStringList{};
        QTest::newRow("m3u plus") << "edge/ipytv_m3u_plus.m3u" << 4 << -1 << QStringList{};
        QTest::newRow("unencoded logo") << "edge/ipytv_m3u_plus_unencoded_logo.m3u" << 4 << -1 << QStringList{};
        // The first entry's duration shows the first-space rule on a real file: "-1,CA: HBO" is
        // cut after "CA:", and the name after the comma is "CA: HBO".
        QTest::newRow("no attributes") << "edge/ipytv_no_attributes.m3u" << 4 << 0
                                       << QStringList{"-1,CA:", "CA: HBO", "", "",
                                                      "http://myown.link.com:8000/localchannels/jack53ls83j/564"};
    }
    void corpusFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(int, row);
        QFETCH(QStringList, record);
        const QByteArray bytes = TestEnvironment::corpusBytes(file);
        // An empty file would parse to no entries and so satisfy the rows that expect zero.
        QVERIFY(!bytes.isEmpty());
        QString error;
        const auto text = decodePlaylistBody(bytes, QByteArray(), &error);
        QVERIFY2(text.has_value(), qPrintable(error));
        const auto items = parseM3u(*text);
        QVERIFY(items.has_value());
        QCOMPARE(items->size(), count);
        // The count has been compared already, so a row of 0 or more taken from the table is in
        // range for at().
        if (row >= 0) {
            QCOMPARE(fieldsOf(*items).at(row), record);
        }
    }
};

// The parser needs no window, so this main creates a core application and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestM3uParser)
#include "tst_m3u_parser.moc"
