// Programme guide benchmark: a generated XMLTV guide of about 200 MB (a
// week of programmes for 4,000 channels), read as the program reads one:
// throughput in MB/s of plain XML, of the same gzip-compressed, and of
// QXmlStreamReader alone going through the tokens (the ceiling of any reader
// built on it); then the memory each kept programme costs.
#include "catalogue/xmltv_reader.h"
#include "gzip_body.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kChannels = 4000;
// Spread over the channels this gives 200,000,000 / 4,000 = 50,000 bytes of programmes each; the
// channel elements come on top.
constexpr qint64 kTargetBytes = 200LL * 1000 * 1000;

// Counts the processor time of all the process's threads. The value has no meaning alone: timed()
// takes the difference of two readings.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long residentKiB()
{
    // Hands freed heap pages back to the system first, or memory left from earlier runs would hide
    // the growth being measured.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size in pages. With pages of 4,096 bytes, 25,000
    // pages make 100,000 KiB.
    return f.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Used for the guide's channel elements, its programmes and the set of wanted ids in main(), so
// the three match exactly.
QByteArray channelId(int c) { return "channel" + QByteArray::number(c) + ".example@SD"; }

// A week from two days ago; programmes of 20 to 95 minutes, channel after
// channel, as guides are written.
QByteArray generate(qint64 nowMs)
{
    // Already escaped, as the titles go into the XML unchanged.
    static const char *const kTitles[] = {
        "Morning News", "The Big Match: Live", "Cooking &amp; Friends", "Documentary: Deep Sea", "Late Movie",
        "Quiz Night",   "Music Hour"};
    QByteArray xml;
    xml.reserve(kTargetBytes + (1 << 20));
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n";
    for (int c = 0; c < kChannels; ++c)
        xml += "<channel id=\"" + channelId(c) + "\"><display-name>Channel " + QByteArray::number(c) +
               "</display-name><icon src=\"http://127.0.0.1/logo.png\"/></channel>\n";
    const qint64 perChannel = kTargetBytes / kChannels;
    const auto stamp = [](qint64 ms) {
        // The clock time is shifted by the same hour the suffix names: 12:00 UTC is written as
        // 13:00 +0100.
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, 3600).toString(u"yyyyMMddHHmmss +0100").toLatin1();
    };
    for (int c = 0; c < kChannels; ++c) {
        const qint64 begin = xml.size();
        // Integer division rounds down to a whole minute, 125,000 ms to 120,000 ms, so the seconds
        // in every stamp are 00.
        qint64 t = (nowMs - 2 * 86400000LL) / 60000 * 60000;
        // Size ends a channel, not a date, and the last programme is written whole, so a channel
        // may run over its share by part of one.
        for (int i = 0; xml.size() - begin < perChannel; ++i) {
            // The remainder is 0 to 75, hence 20 to 95 minutes. Channel 2, programme 5: (14 + 65)
            // % 76 = 3, so 23 minutes.
            const qint64 stop = t + (20 + (c * 7 + i * 13) % 76) * 60000LL;
            xml += "<programme start=\"" + stamp(t) + "\" stop=\"" + stamp(stop) + "\" channel=\"" + channelId(c) +
                   "\">\n  <title lang=\"en\">" + kTitles[(c + i) % 7] +
                   "</title>\n  <desc lang=\"en\">An episode described in a sentence or two, as guides do, with "
                   "names and places in it.</desc>\n  <category lang=\"en\">General</category>\n</programme>\n";
            // The next programme starts where this one stops, so a channel has neither gaps nor
            // overlaps.
            t = stop;
        }
    }
    return xml + "</tv>\n";
}

struct Timing
{
    double wallMs, cpuMs;
};

template<typename F> Timing timed(F &&f)
{
    QElapsedTimer wall;
    const double cpu0 = cpuMs();
    wall.start();
    f();
    // Braced initialisers are evaluated left to right: the wall clock is read before the processor
    // clock.
    return {double(wall.nsecsElapsed()) / 1e6, cpuMs() - cpu0};
}

void report(const char *what, qint64 plainBytes, std::vector<Timing> runs)
{
    // Sorted by processor time, so the wall figure printed is that of the same run and not a
    // median of its own. With an even number of runs the upper of the middle two is taken.
    std::sort(runs.begin(), runs.end(), [](const Timing &a, const Timing &b) { return a.cpuMs < b.cpuMs; });
    const Timing &m = runs[runs.size() / 2];
    std::printf("== %-34s %7.1f MB/s (processor time, median of %zu; wall %7.1f MB/s)\n", what,
                plainBytes / 1e6 / (m.cpuMs / 1e3), runs.size(), plainBytes / 1e6 / (m.wallMs / 1e3));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Unset, zero or not a number gives 3 rounds, a negative number gives 1. report() needs at
    // least one run to pick a median from.
    const int rounds =
        qMax(1, qEnvironmentVariableIntValue("GUIDE_ROUNDS") ? qEnvironmentVariableIntValue("GUIDE_ROUNDS") : 3);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray xml = generate(now);
    // Half the guide's channels are in the loaded playlists.
    QSet<QString> ids;
    for (int c = 0; c < kChannels; c += 2)
        ids.insert(QString::fromLatin1(channelId(c)));
    // Two hours back to a day ahead, from the same moment the guide was generated around, so the
    // window lies inside the guide's days.
    const qint64 from = now - 2 * 3600 * 1000, to = now + 24 * 3600 * 1000;
    std::printf("guide: %.1f MB plain, %d channels, %lld programmes\n", xml.size() / 1e6, kChannels,
                qlonglong(xml.count("<programme ")));

    std::vector<Timing> tokens, plain, packed;
    for (int r = 0; r < rounds; ++r) {
        tokens.push_back(timed([&] {
            // Fed in pieces as the reader is: given the whole text at once,
            // QXmlStreamReader converts all of it first and runs at half the speed.
            QXmlStreamReader reader;
            qint64 n = 0, at = 0;
            while (true) {
                const QXmlStreamReader::TokenType t = reader.readNext();
                // Running out of input shows up as a premature end, from which the reader goes on
                // after addData(). Another error, or no text left, ends the loop.
                if (t == QXmlStreamReader::Invalid) {
                    if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || at >= xml.size())
                        break;
                    // The last piece is cut to what remains: 600,000 bytes go in as 262,144,
                    // 262,144 and 75,712.
                    reader.addData(xml.sliced(at, qMin<qint64>(256 * 1024, xml.size() - at)));
                    at += 256 * 1024;
                    continue;
                }
                if (t == QXmlStreamReader::EndDocument)
                    break;
                n += t == QXmlStreamReader::StartElement;
            }
            // Without this a reader that stopped at once would pass for a very fast one.
            if (n == 0)
                std::printf("no elements?\n");
        }));
        plain.push_back(timed([&] {
            QBuffer buffer;
            buffer.setData(xml);
            buffer.open(QIODevice::ReadOnly);
            const XmltvResult r = Xmltv::read(&buffer, ids, from, to);
            if (!r.error.isEmpty())
                std::printf("error: %s\n", qPrintable(r.error));
        }));
    }
    report("QXmlStreamReader tokens alone", xml.size(), tokens);
    report("guide reader, plain XML", xml.size(), plain);
    {
        // Compressed outside the timed part, and freed at the end of this block, before the memory
        // readings start.
        const QByteArray compressed = gzipped(xml);
        for (int r = 0; r < rounds; ++r)
            packed.push_back(timed([&] {
                QBuffer buffer;
                buffer.setData(compressed);
                buffer.open(QIODevice::ReadOnly);
                (void)Xmltv::read(&buffer, ids, from, to);
            }));
        std::printf("gzip: %.1f MB\n", compressed.size() / 1e6);
        // The rate counts plain bytes here too, so it compares directly with the two above.
        report("guide reader, gzip", xml.size(), packed);
    }

    // Memory: resident and heap growth while the kept programmes are held.
    const long rssBefore = residentKiB();
    const size_t heapBefore = mallinfo2().uordblks;
    // Declared outside the block below, so the programmes are still held when memory is read
    // again.
    XmltvResult kept;
    {
        QBuffer buffer;
        buffer.setData(xml);
        buffer.open(QIODevice::ReadOnly);
        kept = Xmltv::read(&buffer, ids, from, to);
    }
    const long rssAfter = residentKiB();
    const size_t heapAfter = mallinfo2().uordblks;
    // The divisors are at least 1, so a guide that yields no programmes does not divide by zero.
    std::printf("== kept %lld programmes of %lld channels: %.0f bytes resident, %.0f bytes of heap per programme\n",
                qlonglong(kept.programmes), qlonglong(kept.channels.size()),
                double(rssAfter - rssBefore) * 1024 / double(qMax<qint64>(1, kept.programmes)),
                double(heapAfter - heapBefore) / double(qMax<qint64>(1, kept.programmes)));
    return 0;
}
