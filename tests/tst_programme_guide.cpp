/*
 * Tests the programme guide from its parts up to the whole: guide addresses and channel ids found
 * in playlist text, the XMLTV reader and its limits, the now-and-next lookup, the cache of
 * downloads, and the controller that joins them. Reader tests use text from guide() and
 * programme() in a fixed window of 24 hours, so the clock does not matter; tests that look at
 * shown titles build programmes around the present time. The devices defined first hand out text
 * in small pieces or without end. Tests that download have a server and a temporary folder of
 * their own.
 */
#include "base/debug_log.h"
#include "catalogue/guide_cache.h"
#include "playlist/guide_refs.h"
#include "catalogue/guide_schedule.h"
#include "catalogue/inflating_reader.h"
#include "playlist/m3u_parser.h"
#include "catalogue/xmltv_reader.h"
#include "controllers/programme_guide.h"
#include "gzip_body.h"
#include "hanging_answers.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <QtTest>
#include <QCoro/QCoroTask>

namespace {
// The window given to the reader: 15 Dec 2026 12:00 UTC up to the same time the next day, in
// milliseconds since the epoch.
const qint64 kFrom = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 kTo = kFrom + 24 * 3600 * 1000;

// Wraps programmes in a complete document that declares just the channel "one". Programmes of
// "two" are still kept where they are asked for, so the reader goes by the channel attribute of a
// programme, not by the declarations. The text ends with the six characters of the closing tag and
// its line end, which the "cut off" row takes away again.
QByteArray guide(const QByteArray &programmes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n"
           "<channel id=\"one\"><display-name>One</display-name></channel>\n" +
           programmes + "</tv>\n";
}

// Builds one programme element. An empty stop leaves the attribute out altogether, which is how
// the tests make a programme without an end. The title is inserted as it stands, so it must
// already be valid XML text.
QByteArray programme(const char *channel, const char *start, const char *stop, const char *title)
{
    QByteArray p = QByteArray("<programme channel=\"") + channel + "\" start=\"" + start + "\"";
    if (*stop)
        p += QByteArray(" stop=\"") + stop + "\"";
    return p + "><title lang=\"en\">" + title + "</title><desc>About it</desc></programme>\n";
}

// "one 17:00-18:00 Title" per programme (UTC), channels in name order.
QStringList describe(const GuideChannels &channels)
{
    // Sorting the names makes the result independent of the order in which the container returns
    // its keys; the programmes within a channel keep the reader's order, which is thereby tested
    // too.
    QStringList out;
    QStringList names = channels.keys();
    names.sort();
    // Puts the day of the month before each time, so a programme across midnight reads "15
    // 23:30-16 00:30".
    const auto hm = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("dd HH:mm"));
    };
    for (const QString &name : names)
        for (const Programme &p : channels[name])
            out << name + u' ' + hm(p.start) + u'-' + hm(p.stop) + u' ' + p.title;
    return out;
}

// A source that hands out at most `step` bytes a read, as a slow network
// would: pieces end at every kind of place in the text.
class Trickle : public QIODevice
{
public:
    // Opened unbuffered, so QIODevice does not read ahead and each read reaches readData() with
    // the small step still in force.
    Trickle(QByteArray data, qint64 step) : m_data(std::move(data)), m_step(step) { open(ReadOnly | Unbuffered); }
    bool isSequential() const override { return true; }
    // Adds the base class's count, as QIODevice asks of sequential devices, whose base may hold
    // bytes that were put back.
    qint64 bytesAvailable() const override { return m_data.size() - m_at + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_at >= m_data.size(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // The smallest of what is asked for, the step, and what is left. With 10 bytes, a step of
        // 7 and a large request, the reads give 7, then 3, then 0.
        const qint64 n = std::min({max, m_step, qint64(m_data.size()) - m_at});
        std::memcpy(out, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // QIODevice declares this pure virtual, so it must exist; -1 refuses the write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_step;
    qint64 m_at = 0;
};

// Reads a document held in memory with the fixed window and default limits. "quiet" is asked for
// although no row gives it a programme, so a wanted channel without programmes must not appear in
// the result.
XmltvResult readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Xmltv::read(&buffer, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("quiet")}, kFrom, kTo);
}
// Guide text for ever: programmes of a channel nobody shows; sets `reached`
// once `after` bytes have been read (as the program's end would, from
// another thread, while a read is under way).
class Endless : public QIODevice
{
public:
    Endless(std::atomic<bool> *reached, qint64 after) : m_reached(reached), m_after(after)
    {
        open(ReadOnly | Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 at() const { return m_at; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // Built once and repeated for ever. Its channel is not among those asked for, so the
        // reader stores nothing however long it reads.
        static const QByteArray unit = programme("other", "20261215130000", "", "Filler").repeated(64);
        qint64 n = 0;
        if (m_at == 0 && max >= 4) {
            std::memcpy(out, "<tv>", 4);
            n = 4;
        }
        while (n < max) {
            // The four bytes of the opening tag are not part of the repeated unit, hence the minus
            // four. After the tag, m_at is 0 and n is 4, so the offset is 0 and the unit starts at
            // its first byte; a later read goes on where the last one ended.
            const qint64 offset = (m_at + n - 4) % unit.size();
            // Copies up to the end of the unit at most; the loop then wraps round to its start
            // until the request is filled.
            const qint64 k = std::min<qint64>(max - n, unit.size() - offset);
            std::memcpy(out + n, unit.constData() + offset, size_t(k));
            n += k;
        }
        m_at += n;
        // Checked after the count has grown, so the flag rises in the very read that crosses the
        // mark and stays up afterwards.
        if (m_at >= m_after)
            m_reached->store(true);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::atomic<bool> *m_reached;
    qint64 m_after;
    qint64 m_at = 0;
};

// A named pipe fed guide text for ever (programmes of a channel nobody
// shows) at a few megabytes a second: a guide whose read lasts minutes, as
// the largest ones may, until the 1 GB limit. Held open for reading and
// writing, so a reader may come and go; stop() closes it, and a reader
// still there meets the end of the guide.
class PipeFeed
{
public:
    explicit PipeFeed(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Open for both reading and writing, so the open does not wait for a reader. Non-blocking,
        // so a write to a full pipe returns at once and feed() gets to look at m_stop.
        if (::mkfifo(name.constData(), 0600) == 0)
            m_fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
        // Started only with an open pipe. After a failure ok() is false, and stop() finds neither
        // a thread to join nor a descriptor to close.
        if (m_fd >= 0)
            m_thread = std::thread([this] { feed(); });
    }
    ~PipeFeed() { stop(); }
    bool ok() const { return m_fd >= 0; }
    qint64 written() const { return m_written; }
    // The order matters: the flag ends the loop, the join waits for the last write, and only then
    // is the descriptor closed, so feed() never writes to a closed one. It may be called again, as
    // the destructor does after a test's own call: the thread is no longer joinable and m_fd is
    // -1.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    void feed()
    {
        using namespace std::chrono_literals;
        const QByteArray unit = programme("other", "20261215130000", "", "Filler").repeated(256);
        // Five bytes fit into an empty pipe, so any other result is a failure and there is nothing
        // to feed.
        if (::write(m_fd, "<tv>\n", 5) != 5)
            return;
        qsizetype at = 0;
        while (!m_stop) {
            // A write may take just part of the rest. The position moves on by the n bytes taken
            // and wraps at the unit's end, so the text goes on without a gap; with a full pipe n
            // is -1, the position stays, and the same bytes are tried again after the pause.
            const ssize_t n = ::write(m_fd, unit.constData() + at, size_t(unit.size() - at));
            if (n > 0) {
                at = (at + n) % unit.size();
                m_written += n;
            }
            std::this_thread::sleep_for(4ms);
        }
    }

    int m_fd = -1;
    // Started in the constructor's body and not in its initialiser list: m_stop and m_written are
    // declared after it and must exist before feed() uses them.
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Bytes taken by the pipe after the opening tag. Atomic because the feeding thread adds to it
    // while the test reads it.
    std::atomic<qint64> m_written{0};
};

// One minute each from 13:00 on `channel`, none overlapping.
QByteArray minuteProgrammes(const char *channel, int count)
{
    // Programme i runs from i to i + 1 minutes after 13:00. The 300 that the limit tests ask for
    // end at 18:00, well inside the window, so none is lost for its time.
    const QDateTime first(QDate(2026, 12, 15), QTime(13, 0), Qt::UTC);
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const QByteArray start = first.addSecs(i * 60).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        const QByteArray stop = first.addSecs(i * 60 + 60).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        out += programme(channel, start.constData(), stop.constData(), "M");
    }
    return out;
}
} // namespace

// The programme guide: what playlists say about it, the XMLTV reader, the
// now-and-next rule, and downloads kept in the cache, against a real server
// on 127.0.0.1.
class TestProgrammeGuide : public QObject
{
    Q_OBJECT
    TestEnvironment env;

private slots:
    void playlistRefs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("ids"); // "link=id"
        QTest::newRow("x-tvg-url")
            << "#EXTM3U x-tvg-url=\"http://g/a.xml.gz\"\n#EXTINF:-1 tvg-id=\"A.us\",A\nhttp://a\n"
            << QStringList{"http://g/a.xml.gz"} << QStringList{"http://a=A.us"};
        QTest::newRow("url-tvg") << "#EXTM3U url-tvg=\"http://g/b.xml\"\n#EXTINF:-1,B\nhttp://b\n"
                                 << QStringList{"http://g/b.xml"} << QStringList{};
        // The addresses are split at commas, the space before the second is trimmed, and the empty
        // parts left by the two commas at the end are dropped.
        QTest::newRow("several, with spaces") << "#EXTM3U x-tvg-url=\"http://g/1.xml, http://g/2.xml.gz,,\"\n"
                                              << QStringList{"http://g/1.xml", "http://g/2.xml.gz"} << QStringList{};
        QTest::newRow("byte-order mark") << "\uFEFF#EXTM3U x-tvg-url=\"http://g/c\"\n"
                                         << QStringList{"http://g/c"} << QStringList{};
        // Three ways to give no channel: an empty id, an attribute whose name merely ends in
        // tvg-id, and an entry without the address line that the id would be tied to.
        QTest::newRow("no header, empty and lookalike ids")
            << "#EXTINF:-1 tvg-id=\"\" tvg-logo=\"l\",E\nhttp://e\n#EXTINF:-1 my-tvg-id=\"no\",F\nhttp://f\n"
               "#EXTINF:-1 tvg-id=\"G\",No address\n"
            << QStringList{} << QStringList{};
        QStringList many;
        QByteArray manyText;
        for (int i = 0; i < 40; ++i) {
            // 40 addresses of which 20 differ, as i % 20 starts again at 20. The expected list
            // holds the first kMaxGuides of them in order of appearance, which works as long as
            // that limit is no more than 20.
            manyText += "http://g/" + QByteArray::number(i % 20) + ",";
            if (i < GuideRefsParse::kMaxGuides)
                many << "http://g/" + QString::number(i);
        }
        QTest::newRow("each address once, at most sixteen")
            << "#EXTM3U x-tvg-url=\"" + QString::fromLatin1(manyText) + "\"\n"
            << many << QStringList{};
        // The late header's address is ignored, but the id of the entry before it still counts.
        QTest::newRow("header after an entry is not the header")
            << "#EXTINF:-1 tvg-id=\"H\",H\nhttp://h\n#EXTM3U x-tvg-url=\"http://g/late\"\n"
            << QStringList{} << QStringList{"http://h=H"};
    }
    void playlistRefs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, ids);
        GuideRefs refs;
        // The last argument asks the parser to collect guide references along the way; the three
        // optional arguments before it are not used.
        const auto items = parseM3u(text, nullptr, nullptr, nullptr, &refs);
        QVERIFY(items);
        QCOMPARE(refs.urls, urls);
        QStringList got;
        // Turns each reference into "link=id", the form of the rows, so a mismatch is easy to read
        // in the test's output.
        for (const GuideChannelRef &r : refs.channels)
            got << r.link + u'=' + r.channelId;
        QCOMPARE(got, ids);
        // The records are the same whether or not the guide is asked for.
        const auto plain = parseM3u(text);
        QCOMPARE(plain->size(), items->size());
        for (qsizetype i = 0; i < items->size(); ++i)
            QCOMPARE(plain->at(i)->toJsonText(), items->at(i)->toJsonText());
    }

    void parseTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // "" for rejected
        // The offset is subtracted to get UTC: 18:30 at +0100 is 17:30.
        QTest::newRow("positive offset") << "20261215183000 +0100"
                                         << "2026-12-15T17:30:00";
        // Subtracting a negative offset adds it: 18:30 plus 5:30 is midnight, so the date moves on
        // to the 16th.
        QTest::newRow("negative half-hour offset") << "20261215183000 -0530"
                                                   << "2026-12-16T00:00:00";
        QTest::newRow("no offset is UTC") << "20261215183000"
                                          << "2026-12-15T18:30:00";
        QTest::newRow("offset without a space") << "20261215183000+0000"
                                                << "2026-12-15T18:30:00";
        // Twelve digits are taken as a time without seconds, and the offset still applies.
        QTest::newRow("minutes only") << "202612151830 +0200"
                                      << "2026-12-15T16:30:00";
        QTest::newRow("offset crosses the year") << "20270101003000 +0100"
                                                 << "2026-12-31T23:30:00";
        QTest::newRow("bad month") << "20261315183000 +0100"
                                   << "";
        // The hour is 24 here, which is refused rather than read as midnight of the next day.
        QTest::newRow("bad hour") << "20261215243000"
                                  << "";
        // Thirteen digits match neither the form with seconds, fourteen, nor the one without,
        // twelve.
        QTest::newRow("odd digits") << "2026121518300"
                                    << "";
        // A zone name is not understood, and the whole time is refused rather than taken as UTC,
        // which would shift the programme unnoticed.
        QTest::newRow("trailing words") << "20261215183000 CET"
                                        << "";
        QTest::newRow("short offset") << "20261215183000 +01"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parseTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto ms = Xmltv::parseTime(text);
        // An empty expectation means that the reader must return no value at all, not a zero time
        // that would pass for 1970.
        if (utc.isEmpty()) {
            QVERIFY(!ms);
            return;
        }
        QVERIFY(ms);
        // For a UTC time the ISO form ends in Z, which the rows leave out and which is added here.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toString(Qt::ISODate), utc + u'Z');
    }

    // Each row is read plain and gzip-compressed, with the same result.
    void read_data()
    {
        // The columns are the document, the programmes kept as describe() writes them, and whether
        // the reader must come to the end without an error.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("complete");
        // The window is 15 Dec 12:00 to 16 Dec 12:00 UTC.
        QTest::newRow("offsets") << guide(programme("one", "20261215180000 +0100", "20261215190000 +0100", "Evening") +
                                          programme("one", "20261215130000 -0500", "20261215140000 -0500", "Late"))
                                 << QStringList{"one 15 17:00-15 18:00 Evening", "one 15 18:00-15 19:00 Late"} << true;
        QTest::newRow("crosses midnight") << guide(programme("one", "20261215233000", "20261216003000", "Night"))
                                          << QStringList{"one 15 23:30-16 00:30 Night"} << true;
        // A programme that stops exactly at the window's start, or starts exactly at its end, is
        // left out. One that overlaps an edge is kept with its full times: 11:30 to 12:30 is not
        // cut to 12:00.
        QTest::newRow("window edges")
            << guide(programme("one", "20261215090000", "20261215120000", "Ended at the start") +
                     programme("one", "20261215113000", "20261215123000", "Running at the start") +
                     programme("one", "20261216113000", "20261216123000", "Running at the end") +
                     programme("one", "20261216120000", "20261216130000", "Starts at the end"))
            << QStringList{"one 15 11:30-15 12:30 Running at the start", "one 16 11:30-16 12:30 Running at the end"}
            << true;
        // "other" is not asked for and is dropped, while "quiet" is asked for but has no
        // programme, so neither gets an entry.
        QTest::newRow("unknown channels and no programmes")
            << guide(programme("other", "20261215130000", "20261215140000", "Elsewhere") +
                     "<channel id=\"quiet\"><display-name>Quiet</display-name></channel>\n" +
                     programme("two", "20261215140000", "20261215150000", "Two's"))
            << QStringList{"two 15 14:00-15 15:00 Two's"} << true;
        // Sorted by start, First runs from 14:00 to 15:00, so the one at 14:30 overlaps it and
        // goes. The one at 15:00 has no stop and takes the next start, 16:00. The one at 17:00 has
        // neither a stop nor a successor and is dropped, and so is the one whose start cannot be
        // read.
        QTest::newRow("out of order, no stop, overlap, bad times")
            << guide(programme("one", "20261215150000", "", "Until the next") +
                     programme("one", "20261215140000", "20261215150000", "First") +
                     programme("one", "20261215143000", "20261215153000", "Overlaps first") +
                     programme("one", "20261215160000", "20261215170000", "Third") +
                     programme("one", "20261215170000", "", "Last without stop") +
                     programme("one", "garbage", "20261215180000", "Bad start"))
            << QStringList{"one 15 14:00-15 15:00 First", "one 15 15:00-15 16:00 Until the next",
                           "one 15 16:00-15 17:00 Third"}
            << true;
        // The first element has no content or end tag, and the text after it must still be found.
        // In the third, a line break follows the tag name and &#119; is the letter w, so the
        // channel is "two" once the reference is resolved; comparing the raw attribute would miss
        // it.
        QTest::newRow("self-closed, single quotes, entities in the channel")
            << guide("<programme channel=\"other\" start=\"20261215130000\" stop=\"20261215140000\"/>\n"
                     "<programme channel='one' start='20261215130000' stop='20261215140000'><title>Quoted</title>"
                     "</programme>\n<programme\n channel=\"t&#119;o\" start=\"20261215140000\" "
                     "stop=\"20261215150000\"><title>Two by reference</title></programme>\n")
            << QStringList{"one 15 13:00-15 14:00 Quoted", "two 15 14:00-15 15:00 Two by reference"} << true;
        // The French title wins because it comes first. Its line break and runs of spaces become
        // single spaces, the ends are trimmed, and the tags inside the CDATA section stay as
        // literal text.
        QTest::newRow("titles: first one, entities, markup stays text, whitespace")
            << guide("<programme channel=\"one\" start=\"20261215130000\" stop=\"20261215140000\">"
                     "<title lang=\"fr\">  Le\n  journal &amp; <![CDATA[<b>m\xc3\xa9t\xc3\xa9o</b>]]> </title>"
                     "<title lang=\"en\">The news</title><sub-title>x</sub-title></programme>\n")
            << QStringList{"one 15 13:00-15 14:00 Le journal & <b>m\u00e9t\u00e9o</b>"} << true;
        // The misspelt end tag makes the document malformed, and an XML reader cannot go on after
        // that: the programme it is in and the one after it are lost, the one before stays, and an
        // error is reported.
        QTest::newRow("broken: what came before stays")
            << guide(
                   programme("one", "20261215130000", "20261215140000", "Before") +
                   "<programme channel=\"one\" start=\"20261215140000\" stop=\"20261215150000\"><title>Broken</titel>" +
                   programme("one", "20261215150000", "20261215160000", "After"))
            << QStringList{"one 15 13:00-15 14:00 Before"} << false;
        // Removing the last six characters takes off the closing tag, so the text ends inside a
        // title. The half-read programme is not reported, as its title could be incomplete.
        QTest::newRow("cut off")
            << guide(programme("one", "20261215130000", "20261215140000", "Whole") +
                     "<programme channel=\"one\" start=\"20261215140000\" stop=\"20261215150000\"><title>Ha")
                   .chopped(6)
            << QStringList{"one 15 13:00-15 14:00 Whole"} << false;
        QTest::newRow("not XML") << QByteArray("{\"json\": true}") << QStringList{} << false;
        QTest::newRow("empty") << QByteArray() << QStringList{} << false;
    }
    void read()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, kept);
        QFETCH(bool, complete);
        for (const bool compressed : {false, true}) {
            // Nothing tells the reader which form it gets, so it must recognise gzip from the data
            // itself. The empty document stays as it is in both passes, because compressed it
            // would no longer be an empty body.
            const XmltvResult r = readBytes(compressed && !xml.isEmpty() ? gzipped(xml) : xml);
            QCOMPARE(describe(r.channels), kept);
            // The count covers the programmes kept, not those met in the text.
            QCOMPARE(r.programmes, qint64(kept.size()));
            QCOMPARE(r.error.isEmpty(), complete);
        }
    }

    void damagedGzip()
    {
        const QByteArray xml = guide(programme("one", "20261215130000", "20261215140000", "Early") +
                                     QByteArray(300000, ' ') + // pushes the rest into later pieces
                                     programme("one", "20261215140000", "20261215150000", "Late"));
        const QByteArray packed = gzipped(xml);

        // Two members one after the other read as one body.
        const qsizetype half = xml.indexOf("<programme channel=\"one\" start=\"20261215140000");
        // Gzip allows several members in a row. A reader that stopped at the end of the first
        // would return one programme and lose the second.
        XmltvResult r = readBytes(gzipped(xml.first(half)) + gzipped(xml.sliced(half)));
        QCOMPARE(describe(r.channels).size(), 2);
        QVERIFY(r.error.isEmpty());

        // Cut short: what was inflated before the cut is kept.
        r = readBytes(packed.first(packed.size() - 40));
        // The cut takes the last 40 bytes, more than the checksum and length at the end of a gzip
        // stream, so compressed data is missing as well. Early lies before the long run of spaces
        // and is already inflated by then; Late is lost.
        QCOMPARE(describe(r.channels), QStringList{"one 15 13:00-15 14:00 Early"});
        QVERIFY(!r.error.isEmpty());

        // The magic bytes, then garbage.
        r = readBytes(QByteArray("\x1f\x8b", 2) + QByteArray(100, 'x'));
        // The two magic bytes are enough to have the body treated as gzip; it must then fail and
        // not be tried as plain text.
        QVERIFY(r.channels.isEmpty());
        QVERIFY(!r.error.isEmpty());

        // A gzip bomb stops at the limit of inflated text.
        QBuffer big;
        // 8 MB of spaces shrink to a small file, while the read below allows 1 MB of inflated
        // text.
        big.setData(gzipped(guide(QByteArray(8 << 20, ' '))));
        big.open(QIODevice::ReadOnly);
        r = Xmltv::read(&big, {QStringLiteral("one")}, kFrom, kTo, 1 << 20);
        QVERIFY(r.error.contains(QLatin1String("larger than")));
        // The limit is checked between pieces, so the count may pass it by at most one piece.
        QVERIFY(r.bytesRead <= (1 << 20) + InflatingReader::kChunk);
    }

    // Hostile guides: each limit stops the read (or, per channel, drops the
    // rest) and keeps what was read before it. Sizes are a few megabytes;
    // without the limits each of them holds or goes over its text again and
    // again (an unterminated start tag was searched again with each piece).
    void hostileGuides_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("step");     // bytes a read
        QTest::addColumn<QString>("limit");   // which limit is lowered
        QTest::addColumn<QString>("error");   // a part of the reason given
        QTest::addColumn<int>("kept");        // programmes of "one"
        QTest::addColumn<QString>("warning"); // a part of the one warning, or none

        const QByteArray early = programme("one", "20261215130000", "20261215140000", "Early");
        const QByteArray head = "<?xml version=\"1.0\"?>\n<tv>\n" + early;
        // Unset or not a number reads as 0, and max() turns that into 1, so sizes are multiples of
        // 1 MB by default. A larger TST_GUIDE_MB makes the same guides bigger for a heavier run.
        const qint64 mb = std::max(1, qEnvironmentVariableIntValue("TST_GUIDE_MB")) * qint64(1 << 20);
        // The attribute value is never closed, so the end of the start tag never comes, however
        // much text is read.
        const QByteArray unterminated = head + "<programme channel=\"one\" start=\"" + QByteArray(4 * mb, 'x');
        QTest::newRow("unterminated <programme") << unterminated << qint64(1 << 20) << ""
                                                 << "tag longer than" << 1 << "";
        // 4 MB in steps of 1009 bytes is over four thousand reads. Searching again from the start
        // of the tag at each of them would take time that grows with the square of the size.
        QTest::newRow("unterminated <programme in small pieces, no tag limit") << unterminated << qint64(1009) << "tag"
                                                                               << "single token longer than" << 1 << "";
        QTest::newRow("huge token") << head + "<x a=\"" + QByteArray(4 * mb, 'y') << qint64(1 << 20) << ""
                                    << "single token longer than" << 1 << "";
        // 300 programmes against a limit of 200: the read ends with an error, and the first 200
        // stay.
        QTest::newRow("too many programmes")
            << "<tv>" + minuteProgrammes("one", 300) + "</tv>" << qint64(4096) << "programmes"
            << "more than 200 programmes" << 200 << "";
        // Here the read goes on: "one" keeps 100 of its 300 and causes one warning, and the 10
        // programmes of "two" that follow are still read in full.
        QTest::newRow("too many programmes of one channel")
            << "<tv>" + minuteProgrammes("one", 300) + minuteProgrammes("two", 10) + "</tv>" << qint64(4096)
            << "perChannel"
            << "" << 100 << "channel one has more than 100";
        // The element is four bytes long, so 8 * mb / 4 of them make 8 MB of valid text. With the
        // floor lowered to 1 MB the ratio limit stops it early, after the programme at the head.
        QTest::newRow("inflation bomb") << gzipped(head + QByteArray("<a/>").repeated(8 * mb / 4)) << qint64(1 << 20)
                                        << "inflate"
                                        << "inflates more than" << 1 << "";
    }
    void hostileGuides()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, step);
        QFETCH(QString, limit);
        QFETCH(QString, error);
        QFETCH(int, kept);
        QFETCH(QString, warning);
        Xmltv::Limits limits;
        // Raised out of reach, so that the separate limit on a single token has to end the read.
        if (limit == "tag")
            limits.longestTag = qsizetype(1) << 40; // the scan must resume where it stopped
        else if (limit == "programmes")
            limits.programmes = 200;
        else if (limit == "perChannel")
            limits.perChannel = 100;
        else if (limit == "inflate")
            limits.inflateFloor = 1 << 20;
        Trickle source(body, step);
        const XmltvResult r = Xmltv::read(&source, {QStringLiteral("one"), QStringLiteral("two")}, kFrom, kTo, limits);
        // An expected reason that is empty means no error at all; testing contains() with an empty
        // text would accept any error.
        QVERIFY2(error.isEmpty() ? r.error.isEmpty() : r.error.contains(error), qPrintable(r.error));
        QCOMPARE(r.channels.value(QStringLiteral("one")).size(), kept);
        QCOMPARE(r.warnings.size(), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty())
            QVERIFY2(r.warnings.first().contains(warning), qPrintable(r.warnings.first()));
        // Shows that a full channel does not cost the next one its programmes.
        if (limit == "perChannel")
            QCOMPARE(r.channels.value(QStringLiteral("two")).size(), 10);
    }

    // A body of zeros inflates a thousandfold: refused once past the floor.
    void inflatingZeros()
    {
        QBuffer buffer;
        buffer.setData(gzipped(QByteArray(8 << 20, '\0'), Z_BEST_COMPRESSION));
        buffer.open(QIODevice::ReadOnly);
        InflatingReader reader(&buffer);
        // The ratio of 100 counts only once 1 MB has been inflated, so a small text that happens
        // to compress very well is not refused.
        reader.setRatioLimit(100, 1 << 20);
        qint64 total = 0;
        while (true) {
            // An empty piece ends the loop both at the end of the data and on a failure, so
            // error() has to be asked afterwards to tell the two apart.
            const QByteArray piece = reader.next();
            if (piece.isEmpty())
                break;
            total += piece.size();
        }
        QVERIFY2(reader.error().contains(QLatin1String("inflates more than 100 times")), qPrintable(reader.error()));
        QVERIFY2(total <= (1 << 20) + InflatingReader::kChunk, qPrintable(QString::number(total)));
    }

    // The program's end sets the flag from another thread: the read stops
    // at its next piece however long the guide.
    void cancelStopsARead()
    {
        std::atomic<bool> cancel{false};
        // The source raises the reader's own cancel flag after 2 MB, in the middle of a read. As
        // it never ends, a reader that ignored the flag would go on until some other limit.
        Endless source(&cancel, 2 << 20);
        Xmltv::Limits limits;
        limits.cancel = &cancel;
        const XmltvResult r = Xmltv::read(&source, {QStringLiteral("one")}, kFrom, kTo, limits);
        // A cancelled read reports an error as well, so a caller that looks only at the error does
        // not take the part it got for a complete guide.
        QVERIFY(r.cancelled);
        QVERIFY(!r.error.isEmpty());
        // Two pieces of leeway: the flag rises inside one read, and the reader sees it when it
        // next looks.
        QVERIFY(source.at() < (2 << 20) + 2 * InflatingReader::kChunk);
    }

    // Quitting, or freeing the guide, while a guide is read on the pool
    // stops the read at its next piece: the pool is done long before the
    // read would be, and the load goes no further (no next guide, no
    // programmes shown, nothing logged).
    void closingStopsAGuideRead_data()
    {
        QTest::addColumn<bool>("quit"); // else the guide is freed
        QTest::newRow("guide freed") << false;
        QTest::newRow("event loop ended") << true;
    }
    void closingStopsAGuideRead()
    {
        QFETCH(bool, quit);
        LoopbackServer server;
        QVERIFY(server.start());
        server.setHandler([](const HttpRequest &) {
            return HttpResponse::text(guide(programme("one", "20261215130000", "20261215140000", "First")),
                                      "application/xml");
        });
        QTemporaryDir folder;
        // The second address stands for the guide that would come next; it must never be asked
        // for.
        const QString url = server.baseUrl() + "/long.xml", next = server.baseUrl() + "/next.xml";
        // Downloaded, so fresh in the cache; then its body is a pipe that never ends.
        GuideCache cache(folder.path());
        // This fetch leaves an entry the cache takes as fresh, so the load below reads the file at
        // that path without asking the server. The body has to be removed first, as mkfifo() fails
        // where a file exists.
        QVERIFY(QCoro::waitFor(cache.fetch(url)).downloaded);
        QVERIFY(QFile::remove(cache.bodyPath(url)));
        PipeFeed feed(cache.bodyPath(url));
        QVERIFY(feed.ok());
        QStringList logged;
        // The sink keeps a reference to the local list, so the guard below replaces it before the
        // list is destroyed.
        DebugLog::setSink([&logged](const QString &line) { logged << line; });

        // From here on the name means this pointer and no longer the function guide(). QPointer
        // turns null when the object is deleted, so the delete in the guard does nothing in the
        // row that has already freed it.
        QPointer<ProgrammeGuide> guide = new ProgrammeGuide(nullptr);
        // The order lets the test end even after a failed check: with the pipe closed a read still
        // under way can finish, then the guide goes, and the pool is waited for before the sink
        // changes.
        auto cleanup = qScopeGuard([&] {
            feed.stop(); // a read still going meets the end
            delete guide;
            QThreadPool::globalInstance()->waitForDone();
            DebugLog::setSink([](const QString &) {});
        });
        guide->setCacheFolder(folder.path());
        QSignalSpy loaded(guide.data(), &ProgrammeGuide::loadFinished);
        guide->addPlaylist({{url, next}, {{QStringLiteral("http://a"), QStringLiteral("one")}}});
        // A pipe holds far less than 4 MB, so passing that mark means that a reader has been
        // taking the text.
        QTRY_VERIFY_WITH_TIMEOUT(feed.written() > (4 << 20), 20000); // the read is well under way
        if (quit) {
            // Queued, because a quit() before exec() has no effect; the timer fires as soon as the
            // loop runs and ends it again.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec();
        } else {
            delete guide;
        }
        // Left alone, the read would go on for minutes, so a pool that is done within ten seconds
        // shows that it was stopped.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QTest::qWait(300); // the load hears that its read ended
        QCOMPARE(server.requestCount("/next.xml"), 0);
        // The signal would announce a finished load, and the interrupted one must not be taken for
        // that.
        QCOMPARE(loaded.size(), 0);
        QVERIFY2(logged.filter(QStringLiteral("long.xml")).isEmpty(), qPrintable(logged.join(u'\n')));
    }

    // A guide read in pieces that end at every kind of place: elements cut
    // between two pieces are still dropped or kept whole.
    void acrossPieces_data()
    {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<bool>("compressed");
        // Primes, so the ends of the pieces drift through the elements and do not keep falling at
        // the same places.
        for (const qint64 step : {7, 97, 1009}) {
            // addRow() formats like printf, so the cast makes the argument match %lld.
            QTest::addRow("plain, %lld bytes a read", qlonglong(step)) << step << false;
            QTest::addRow("gzip, %lld bytes a read", qlonglong(step)) << step << true;
        }
    }
    void acrossPieces()
    {
        QFETCH(qint64, step);
        QFETCH(bool, compressed);
        // One programme a minute from 13:00, every third on a shown channel,
        // none with a stop time: each runs until its channel's next one.
        const QDateTime first(QDate(2026, 12, 15), QTime(13, 0), Qt::UTC);
        QByteArray programmes;
        // 1500 minutes from 13:00 are 25 hours and run past the window's end, which comes after
        // 1380. Of the 500 on channel "one", the last 40 start too late and must be left out.
        for (int i = 0; i < 1500; ++i) {
            const QByteArray start = first.addSecs(i * 60).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
            // Title lengths change from 1 to 61 letters, so the elements differ in size and the
            // cuts fall differently in each.
            const QByteArray title = "P" + QByteArray::number(i) + ' ' + QByteArray(1 + i % 61, 'x');
            programmes += programme(i % 3 == 0 ? "one" : "other", start.constData(), "", title.constData());
        }
        const QByteArray xml = guide(programmes);
        Trickle source(compressed ? gzipped(xml) : xml, step);
        const XmltvResult r =
            Xmltv::read(&source, {QStringLiteral("one"), QStringLiteral("two")}, kFrom, kTo, Xmltv::kMaxPlainBytes);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The count is of inflated text, so it is the same for the plain and the gzip rows.
        QCOMPARE(r.bytesRead, qint64(xml.size()));
        QVERIFY(!r.channels.contains(QStringLiteral("other")));
        // Starts before 16 Dec 12:00 (1380 minutes after the first): 0, 3, ..., 1377.
        const QList<Programme> one = r.channels.value(QStringLiteral("one"));
        // 1380 / 3 is 460. The last one kept, P1377, takes its stop from P1380, which starts right
        // at the window's end and is not kept itself, so the reader has to use that start before
        // it drops the programme.
        QCOMPARE(one.size(), 460);
        for (qsizetype k = 0; k < one.size(); ++k) {
            const QString number = QStringLiteral("P%1").arg(k * 3);
            // The number and the length of the title are worked out again from k, so a programme
            // lost, doubled or joined with another at a cut shows at once.
            QCOMPARE(one[k].title, number + u' ' + QString(1 + (k * 3) % 61, u'x'));
            QCOMPARE(one[k].stop - one[k].start, qint64(3 * 60 * 1000));
        }
    }

    void nowNext_data()
    {
        QTest::addColumn<int>("minute"); // after 13:00
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("changesAt"); // minutes after 13:00, -1 never
        // A 13:00-14:00, B 14:00-14:30, (gap), C 15:00-16:00
        QTest::newRow("before the first") << -10 << ""
                                          << "A" << 0;
        // A start belongs to its programme: at 13:00 sharp A is on, and the next change is its
        // end, 60 minutes on.
        QTest::newRow("at the first's start") << 0 << "A"
                                              << "B" << 60;
        // At 14:00 A has ended and B has begun, so the stop is not part of a programme and the two
        // never both count.
        QTest::newRow("at a boundary") << 60 << "B"
                                       << "C" << 90;
        // 14:40 lies between B and C: nothing is on, C is next, and the change comes when C
        // starts.
        QTest::newRow("in a gap") << 100 << ""
                                  << "C" << 120;
        QTest::newRow("last") << 150 << "C"
                              << "" << 180;
        QTest::newRow("after the last") << 180 << ""
                                        << "" << -1;
    }
    void nowNext()
    {
        QFETCH(int, minute);
        QFETCH(QString, now);
        QFETCH(QString, next);
        QFETCH(int, changesAt);
        const qint64 t0 = kFrom + 3600 * 1000, m = 60 * 1000;
        GuideSchedule schedule;
        // True for a channel id that is new to the schedule, false for a second link to one it
        // already knows. Both links must then find the same programmes, which the loop below
        // checks.
        QVERIFY(schedule.addChannels({{QStringLiteral("http://a"), QStringLiteral("one")}}));
        QVERIFY(!schedule.addChannels({{QStringLiteral("http://b"), QStringLiteral("one")}}));
        // Set after the channels were added. The times are absolute, built from t0, which is 13:00
        // in the fixed window.
        schedule.setProgrammes({{QStringLiteral("one"),
                                 {{t0, t0 + 60 * m, QStringLiteral("A")},
                                  {t0 + 60 * m, t0 + 90 * m, QStringLiteral("B")},
                                  {t0 + 120 * m, t0 + 180 * m, QStringLiteral("C")}}}});
        for (const char *link : {"http://a", "http://b"}) {
            const NowNext n = schedule.at(QString::fromLatin1(link), t0 + minute * m);
            QCOMPARE(n.now ? n.now->title : QString(), now);
            QCOMPARE(n.next ? n.next->title : QString(), next);
            // The rows write -1 for no further change; the schedule says so with a zero time.
            QCOMPARE(n.changesAt, changesAt < 0 ? 0 : t0 + changesAt * m);
        }
        QVERIFY(!schedule.at(QStringLiteral("http://unknown"), t0).now);
    }

    // Downloaded once, kept, asked for again with the server's validators
    // when old; a 304 keeps the copy, a new answer replaces it.
    void cacheRevalidates()
    {
        LoopbackServer server;
        QVERIFY(server.start());
        // The handler captures the body and the tag by reference, so assigning to them later
        // changes what the server answers.
        QByteArray body = gzipped(guide(programme("one", "20261215130000", "20261215140000", "First")));
        QByteArray etag = "\"v1\"";
        const QByteArray lastModified = "Tue, 15 Dec 2026 10:00:00 GMT";
        server.setHandler([&](const HttpRequest &r) {
            if (r.path != "/guide.xml.gz")
                return HttpResponse::notFound();
            // Answers as a server with validators does: 304 without the body while the client's
            // tag is still the current one, and the full answer otherwise.
            if (r.header("if-none-match") == etag) {
                HttpResponse notModified;
                notModified.status = 304;
                notModified.reason = "Not Modified";
                notModified.headers << qMakePair(QByteArray("ETag"), etag);
                return notModified;
            }
            HttpResponse ok = HttpResponse::text(body, "application/octet-stream");
            ok.headers << qMakePair(QByteArray("ETag"), etag) << qMakePair(QByteArray("Last-Modified"), lastModified);
            return ok;
        });
        QTemporaryDir folder;
        GuideCache cache(folder.path());
        const QString url = server.baseUrl() + "/guide.xml.gz";
        const auto readFile = [](const QString &path) {
            QFile f(path);
            // Gives a text that no guide has, so a file that cannot be opened is not mistaken for
            // an empty one.
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };

        GuideFile file = QCoro::waitFor(cache.fetch(url));
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        QVERIFY(file.downloaded);
        QCOMPARE(readFile(file.path), body); // stored as sent, still compressed

        // Young: no request at all.
        file = QCoro::waitFor(cache.fetch(url));
        // Still the one request of the first fetch: a young copy is used without asking.
        QCOMPARE(server.requestCount("/guide.xml.gz"), 1);
        QVERIFY(!file.downloaded);
        QCOMPARE(readFile(file.path), body);

        // Old: a conditional request; 304 keeps the copy.
        cache.setMaxAge(0);
        // A maximum age of zero makes any copy old, so from here on each fetch asks the server.
        file = QCoro::waitFor(cache.fetch(url));
        QCOMPARE(server.requestCount("/guide.xml.gz"), 2);
        const HttpRequest &asked = server.requests().last();
        // Both validators come from the first answer, so they must have been stored along with the
        // body.
        QCOMPARE(asked.header("if-none-match"), etag);
        QCOMPARE(asked.header("if-modified-since"), lastModified);
        QVERIFY(file.error.isEmpty());
        QVERIFY(!file.downloaded);
        QCOMPARE(readFile(file.path), body);

        // Changed on the server: the new one replaces it.
        const QByteArray old = body;
        body = guide(programme("one", "20261215140000", "20261215150000", "Second")); // plain this time
        // The client still sends v1, which no longer matches, so the server gives the whole new
        // body.
        etag = "\"v2\"";
        file = QCoro::waitFor(cache.fetch(url));
        QVERIFY(file.downloaded);
        QCOMPARE(readFile(file.path), body);

        // The server fails: the copy kept is still offered, with the reason.
        server.setHandler([](const HttpRequest &) { return HttpResponse::text("oops", "text/plain", 500); });
        file = QCoro::waitFor(cache.fetch(url));
        // The error is set and the path is given as well, so a caller has to look at both: the
        // reason can be logged while the older copy is read.
        QVERIFY(file.error.contains(QLatin1String("500")));
        QCOMPARE(readFile(file.path), body);
        Q_UNUSED(old);
    }

    // A server that hangs: the read ends within its limits (shortened
    // here) and the copy kept before is used.
    void cacheHangs_data() { addHangingAnswerRows(); }
    void cacheHangs()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        LoopbackServer server;
        QVERIFY(server.start());
        const QByteArray xml = guide(programme("one", "20261215130000", "20261215140000", "Kept"));
        // False for the first fetch, which has to leave a copy in the cache; the hanging answer
        // begins with the second.
        bool hang = false;
        constexpr double kScale = 0.02; // idle 0.6 s, in all 6 s
        server.setHandler([&](const HttpRequest &) {
            const HttpResponse r = HttpResponse::text(xml, "application/xml");
            return hang ? hangingAnswer(r, what, kScale) : r;
        });
        QTemporaryDir folder;
        GuideCache cache(folder.path());
        const QString url = server.baseUrl() + "/guide.xml";
        QVERIFY(QCoro::waitFor(cache.fetch(url)).downloaded);

        hang = true;
        // Without this the young copy would be returned with no request, and nothing would hang.
        cache.setMaxAge(0);
        qputenv("TELVANTO_READ_LIMIT_SCALE", QByteArray::number(kScale));
        auto restore = qScopeGuard([] { qunsetenv("TELVANTO_READ_LIMIT_SCALE"); });
        const GuideFile file = QCoro::waitFor(cache.fetch(url));
        if (reason.isEmpty()) // the endless body: whichever comes first, the time or the size
            QVERIFY2(file.error.contains(QLatin1String("not done within")) ||
                         file.error.contains(QLatin1String("larger than")),
                     qPrintable(file.error));
        else
            QVERIFY2(file.error.contains(reason), qPrintable(file.error));
        QVERIFY(!file.downloaded);
        // The path still leads to the earlier copy, byte for byte, so the part that did arrive was
        // not written over it.
        QFile kept(file.path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), xml);
        server.dropConnections();
    }

    // Several guides make one: a channel more than one lists keeps the first
    // guide's programmes. At a later start whose copies are old, a guide
    // that fails to download is still read from its copy, beside another
    // that comes anew.
    void severalGuidesAndAFailedRefresh()
    {
        // The guide shows what is on at the present moment, so these programmes run from half an
        // hour ago to half an hour ahead and not in the fixed window.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto at = [now](int minutes) {
            return QDateTime::fromMSecsSinceEpoch(now + minutes * 60'000LL, Qt::UTC)
                .toString(QStringLiteral("yyyyMMddHHmmss +0000"))
                .toLatin1();
        };
        const QByteArray from = at(-30), to = at(30);
        const auto onNow = [&](const char *channel, const char *title) {
            return programme(channel, from.constData(), to.constData(), title);
        };
        // Both guides list "one", and this one is named first in refs, so its title must win;
        // "two" is found in the second alone.
        const QByteArray first = guide(onNow("one", "First's one"));
        QByteArray second = gzipped(guide(onNow("one", "Second's one") + onNow("two", "Second's two")));
        bool firstFails = false;
        LoopbackServer server;
        server.setHandler([&](const HttpRequest &r) {
            if (r.path == "/first.xml")
                return firstFails ? HttpResponse::text("down", "text/plain", 503)
                                  : HttpResponse::text(first, "application/xml");
            if (r.path == "/second.xml.gz")
                return HttpResponse::text(second, "application/gzip");
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
        const QString firstUrl = server.baseUrl() + "/first.xml", secondUrl = server.baseUrl() + "/second.xml.gz";
        const GuideRefs refs{{firstUrl, secondUrl},
                             {{QStringLiteral("http://ch/one"), QStringLiteral("one")},
                              {QStringLiteral("http://ch/two"), QStringLiteral("two")}}};
        QTemporaryDir folder;
        QStringList logged;
        DebugLog::setSink([&logged](const QString &line) { logged << line; });
        auto restoreLog = qScopeGuard([] { DebugLog::setSink([](const QString &) {}); });
        // One run: the guide loaded once the list is shown.
        const auto load = [&]() -> std::unique_ptr<ProgrammeGuide> {
            auto guide = std::make_unique<ProgrammeGuide>(nullptr);
            guide->setCacheFolder(folder.path());
            // Created before the load begins, so the signal cannot be missed.
            QSignalSpy loaded(guide.get(), &ProgrammeGuide::loadFinished);
            guide->addPlaylist(refs);
            // A load that does not finish in 20 s gives a null pointer, which the QVERIFY after
            // each call reports.
            if (!loaded.wait(20000))
                return nullptr;
            QThreadPool::globalInstance()->waitForDone(); // the folder's pruning
            return guide;
        };
        const auto title = [](const ProgrammeGuide &guide, const char *link) {
            // The title is the part of the tooltip before the first two spaces. Without them
            // indexOf() gives -1, and left() then returns the whole text, so an unexpected tooltip
            // shows in full in the failure message.
            const QString tip = guide.tooltipFor(QString::fromLatin1(link));
            return tip.left(tip.indexOf(QLatin1String("  ")));
        };

        auto shown = load();
        QVERIFY(shown);
        QCOMPARE(title(*shown, "http://ch/one"), QString("First's one"));
        QCOMPARE(title(*shown, "http://ch/two"), QString("Second's two"));
        // Ends the first run before the folder is changed, as closing the program would.
        shown.reset();
        QCOMPARE(server.requestCount("/first.xml"), 1);
        QCOMPARE(server.requestCount("/second.xml.gz"), 1);

        // Both copies checked thirteen hours ago; the first server is down,
        // the second has a new guide.
        GuideCache cache(folder.path());
        for (const QString &url : {firstUrl, secondUrl}) {
            // The details of a download are kept beside its body under the same name with .json.
            // The copy into a new QString is needed because replace() changes its object in place.
            QFile meta(QString(cache.bodyPath(url)).replace(".guide", ".json"));
            QVERIFY(meta.open(QIODevice::ReadWrite));
            QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
            QVERIFY(o.contains("checkedAt"));
            // Thirteen hours back, so the second run takes the copies as old and asks the servers
            // again. The cast is there because JSON numbers are doubles.
            o.insert("checkedAt", double(now - 13 * 3600 * 1000LL));
            // Emptied and rewound first; otherwise the new text would be appended after the old,
            // and the file would no longer be one JSON document.
            QVERIFY(meta.resize(0) && meta.seek(0));
            meta.write(QJsonDocument(o).toJson());
        }
        firstFails = true;
        second = guide(onNow("one", "Second's new one") + onNow("two", "Second's new two"));
        // Makes sure that the line looked for below comes from the second run.
        logged.clear();
        shown = load();
        QVERIFY(shown);
        QCOMPARE(title(*shown, "http://ch/one"), QString("First's one"));
        QCOMPARE(title(*shown, "http://ch/two"), QString("Second's new two"));
        // One more request each: the failed guide was really asked for again, not just read from
        // its copy.
        QCOMPARE(server.requestCount("/first.xml"), 2);
        QCOMPARE(server.requestCount("/second.xml.gz"), 2);
        QVERIFY2(logged.contains("Programme guide " + firstUrl + ": HTTP 503 (the copy kept is used)"),
                 qPrintable(logged.join(u'\n')));
    }

    // A later start shows what the store kept before anything is
    // downloaded; a download that then fails leaves it shown.
    void startShowsTheStoredGuide()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto at = [now](int minutes) {
            return QDateTime::fromMSecsSinceEpoch(now + minutes * 60'000LL, Qt::UTC)
                .toString(QStringLiteral("yyyyMMddHHmmss +0000"))
                .toLatin1();
        };
        bool down = false;
        const QByteArray from = at(-30), to = at(30);
        const QByteArray body = guide(programme("one", from.constData(), to.constData(), "Stored"));
        LoopbackServer server;
        server.setHandler([&](const HttpRequest &) {
            return down ? HttpResponse::text("down", "text/plain", 503) : HttpResponse::text(body, "application/xml");
        });
        QVERIFY(server.start());
        const QString url = server.baseUrl() + "/guide.xml";
        const GuideRefs refs{{url}, {{QStringLiteral("http://ch/one"), QStringLiteral("one")}}};
        QTemporaryDir folder;
        const auto title = [](const ProgrammeGuide &guide) {
            const QString tip = guide.tooltipFor(QStringLiteral("http://ch/one"));
            return tip.left(tip.indexOf(QLatin1String("  ")));
        };
        {
            ProgrammeGuide first(nullptr);
            first.setCacheFolder(folder.path());
            QSignalSpy loaded(&first, &ProgrammeGuide::loadFinished);
            first.addPlaylist(refs);
            QVERIFY(loaded.wait(20000));
            QCOMPARE(title(first), QString("Stored"));
            QThreadPool::globalInstance()->waitForDone();
        }
        // The downloaded file is gone and the server is down: only the store has it.
        QVERIFY(QFile::remove(GuideCache::bodyPathIn(folder.path(), url)));
        down = true;
        ProgrammeGuide second(nullptr);
        second.setCacheFolder(folder.path());
        QSignalSpy loaded(&second, &ProgrammeGuide::loadFinished);
        // Notes how many loads had finished when the guide first changed; -1 stands for no change
        // yet. Later changes leave it alone, so 0 below proves that the stored programmes were
        // shown before the load ended.
        int loadsWhenShown = -1;
        connect(&second, &ProgrammeGuide::guideChanged, this, [&] {
            if (loadsWhenShown < 0)
                loadsWhenShown = int(loaded.size());
        });
        second.addPlaylist(refs);
        QTRY_COMPARE(title(second), QString("Stored"));
        QCOMPARE(loadsWhenShown, 0);
        QVERIFY(loaded.wait(20000));
        // One request from each run, so the second start did try to download and the stored guide
        // was not shown for want of trying.
        QCOMPARE(server.requestCount("/guide.xml"), 2);
        QCOMPARE(title(second), QString("Stored"));
        QThreadPool::globalInstance()->waitForDone();
    }

    // The largest guide kept: a longer one is cut off there, the download
    // fails, and the copy kept before stays as it was.
    void cacheRefusesAGuideTooLarge()
    {
        LoopbackServer server;
        QVERIFY(server.start());
        const QByteArray xml = guide(programme("one", "20261215130000", "20261215140000", "Kept"));
        bool huge = false;
        server.setHandler([&](const HttpRequest &) {
            HttpResponse r = HttpResponse::text(huge ? QByteArray() : xml, "application/xml");
            // One megabyte past the limit is enough, and a streamed body saves holding 256 MB in
            // memory.
            if (huge) // filler lines, made up as they are read
                r.streamedBodySize = GuideCache::kLargestBody + (1 << 20);
            return r;
        });
        QTemporaryDir folder;
        GuideCache cache(folder.path());
        const QString url = server.baseUrl() + "/guide.xml";
        QVERIFY(QCoro::waitFor(cache.fetch(url)).downloaded);
        // The order matters: the small guide has to be in the cache first, so there is a copy that
        // the refused one could damage.
        huge = true;
        cache.setMaxAge(0);
        const GuideFile file = QCoro::waitFor(cache.fetch(url));
        QCOMPARE(file.error, QString("larger than 256 MB"));
        QVERIFY(!file.downloaded);
        QFile kept(file.path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), xml);
        // The body and its .json file; an unfinished download left in the folder would make it
        // three.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2); // no part left behind
        server.dropConnections();
    }

    // Guides no playlist names any more go once unused for long; the
    // folder stays within its size.
    void cachePruning()
    {
        QTemporaryDir folder;
        GuideCache cache(folder.path());
        // Places a guide as the cache stores it, body and .json file, and sets back the time of
        // both, so pruning sees a complete pair of the given age.
        const auto place = [&](const QString &url, int daysAgo) {
            for (const QString &path : {cache.bodyPath(url), QString(cache.bodyPath(url)).replace(".guide", ".json")}) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("x");
                f.flush(); // else the write at close would set the time again
                f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysAgo), QFileDevice::FileModificationTime);
            }
        };
        place("http://g/named", 30);
        place("http://g/unnamed-old", 30);
        place("http://g/unnamed-recent", 1);
        // Of the two that are 30 days old, the named one stays and the unnamed one goes; the third
        // is unnamed too, but one day is too recent to remove it.
        GuideCache::prune(folder.path(), {QStringLiteral("http://g/named")});
        QVERIFY(QFile::exists(cache.bodyPath("http://g/named")));
        QVERIFY(!QFile::exists(cache.bodyPath("http://g/unnamed-old")));
        QVERIFY(QFile::exists(cache.bodyPath("http://g/unnamed-recent")));
        // Two guides of two files each; the .json file of the removed one must not stay behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    }

    void cacheFailures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("server error") << "error";
        QTest::newRow("not found") << "missing";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("body cut short") << "truncate";
        QTest::newRow("nobody listening") << "closed";
    }
    void cacheFailures()
    {
        QFETCH(QString, what);
        LoopbackServer server;
        QVERIFY(server.start());
        const QByteArray xml = guide(programme("one", "20261215130000", "20261215140000", "Unseen"));
        server.setHandler([&](const HttpRequest &) {
            // Starts from a good answer and spoils one thing, so each row differs from a working
            // download in a single respect. "closed" changes nothing here, as no request reaches
            // the server.
            HttpResponse r = HttpResponse::text(xml, "application/xml");
            if (what == "error")
                r.status = 503;
            else if (what == "missing")
                r = HttpResponse::notFound();
            else if (what == "drop")
                r.dropConnection = true;
            else if (what == "truncate")
                r.truncateBodyAt = xml.size() / 2;
            return r;
        });
        QString url = server.baseUrl() + "/guide.xml";
        // Closes the server and asks port 1 of this machine, where no listener is expected, so the
        // connection itself fails.
        if (what == "closed") {
            server.close();
            url = QStringLiteral("http://127.0.0.1:1/guide.xml");
        }
        QTemporaryDir folder;
        GuideCache cache(folder.path());
        const GuideFile file = QCoro::waitFor(cache.fetch(url));
        QVERIFY(!file.error.isEmpty());
        // Nothing was kept from before, so there is no path to offer, unlike the failed refresh in
        // cacheRevalidates().
        QVERIFY(file.path.isEmpty());
        // No body may stay in the folder, or a later start could read half a guide as a kept copy.
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).filter(QStringLiteral(".guide")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProgrammeGuide)
#include "tst_programme_guide.moc"
