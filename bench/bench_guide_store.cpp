// The programme guide on disk at full size: a generated guide of 12,800
// channels x 14 days (about 3.5 million programmes, about 1.2 GB of XML),
// written gzip-compressed to a file and imported into a fresh store on a
// worker thread, as the program does. Reports the import's processor time
// and wall time, the peak memory growth, the store's size, the longest gap
// of the waiting thread's event loop during the import (the GUI thread's
// part), now/next for every channel, and one screen of the grid.
//
//   bench_guide_store [channels] [days]   (defaults 12800 14)
#include "catalogue/guide_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <zlib.h>

namespace {
constexpr qint64 kMinute = 60 * 1000;

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}

QByteArray channelId(int c) { return "ch" + QByteArray::number(c) + ".example"; }

// Programmes of 15 to 120 minutes, channel after channel, each with a
// description, a category and an episode number, as real guides have; the
// texts repeat as series do. Returns the plain bytes and the programmes written.
std::pair<qint64, qint64> generate(const QString &path, int channels, int days, qint64 fromMs)
{
    static const char *const kTitles[] = {"Morning News",
                                          "The Big Match: Live",
                                          "Cooking &amp; Friends",
                                          "Documentary: Deep Sea",
                                          "Late Movie",
                                          "Quiz Night",
                                          "Music Hour",
                                          "Weather",
                                          "Kids' Corner"};
    static const char *const kCategories[] = {"News", "Sports", "Cooking", "Documentary", "Movie", "Entertainment"};
    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb1");
    qint64 plain = 0, programmes = 0;
    const auto put = [&](const QByteArray &text) {
        gzwrite(out, text.constData(), unsigned(text.size()));
        plain += text.size();
    };
    const auto stamp = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyyyMMddHHmmss +0000").toLatin1();
    };
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"bench\">\n");
    for (int c = 0; c < channels; ++c)
        put("<channel id=\"" + channelId(c) + "\"><display-name>Channel " + QByteArray::number(c) +
            "</display-name><icon src=\"http://127.0.0.1/logo" + QByteArray::number(c) + ".png\"/></channel>\n");
    const qint64 toMs = fromMs + days * 24 * 60 * kMinute;
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QByteArray buffer;
    for (int c = 0; c < channels; ++c) {
        buffer.clear();
        const QByteArray id = channelId(c);
        for (qint64 t = fromMs; t < toMs; ++programmes) {
            const qint64 length = (15 + next() % 106) * kMinute;
            const int title = int(next() % 9), episode = int(next() % 40);
            buffer += "<programme start=\"" + stamp(t) + "\" stop=\"" + stamp(t + length) + "\" channel=\"" + id +
                      "\">\n  <title lang=\"en\">" + kTitles[title] + "</title>\n  <desc lang=\"en\">Episode " +
                      QByteArray::number(episode) + " of " + kTitles[title] +
                      ": what happens this week, who comes on, and more of it.</desc>\n"
                      "  <category lang=\"en\">" +
                      kCategories[title % 6] + "</category>\n  <episode-num system=\"xmltv_ns\">" +
                      QByteArray::number(title) + "." + QByteArray::number(episode) + ".</episode-num>\n</programme>\n";
            t += length;
        }
        put(buffer);
    }
    put("</tv>\n");
    gzclose(out);
    return {plain, programmes};
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int channels = argc > 1 ? std::atoi(argv[1]) : 12800;
    const int days = argc > 2 ? std::atoi(argv[2]) : 14;
    QTemporaryDir dir;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString guidePath = dir.path() + QStringLiteral("/guide.xml.gz");

    QElapsedTimer timer;
    timer.start();
    // A week back (what the store keeps) to a week ahead.
    const auto [plain, programmes] = generate(guidePath, channels, days, now - (days / 2) * 24 * 60 * kMinute);
    std::printf("generated: %d channels x %d days, %lld programmes, %.0f MB plain, %.0f MB gzip, in %.1f s\n", channels,
                days, qlonglong(programmes), plain / 1e6, QFileInfo(guidePath).size() / 1e6, timer.elapsed() / 1e3);

    const QString storePath = GuideStore::pathIn(dir.path());
    const long rssBefore = statusKiB("VmRSS:");
    // The import on a worker thread; this thread's event loop stands for the
    // GUI thread and measures its longest gap between ticks.
    double importCpuMs = 0, importWallMs = 0;
    GuideStore::Import result;
    QThread *worker = QThread::create([&] {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        GuideStore store(storePath);
        QFile file(guidePath);
        file.open(QIODevice::ReadOnly);
        Xmltv::Limits limits;
        limits.maxPlainBytes = GuideStore::kLargestPlainBytes; // as the program imports
        result = store.import(QStringLiteral("http://127.0.0.1/guide.xml.gz"), 1, &file, now, limits);
        importCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        importWallMs = double(wall.elapsed());
    });
    qint64 longestGapMs = 0;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, tick.restart()); });
    QObject::connect(worker, &QThread::finished, &app, &QCoreApplication::quit);
    tick.start();
    ticker.start();
    worker->start();
    app.exec();
    worker->wait();
    delete worker;
    const long peakGrowthKiB = statusKiB("VmHWM:") - rssBefore;
    std::printf("import: %lld programmes, %lld channels%s%s; processor %.1f s, wall %.1f s; peak memory growth "
                "%.0f MB; longest gap of the waiting event loop %lld ms\n",
                qlonglong(result.read.programmes), qlonglong(result.channels),
                result.read.error.isEmpty() ? "" : ", error: ", qPrintable(result.read.error), importCpuMs / 1e3,
                importWallMs / 1e3, peakGrowthKiB / 1024.0, qlonglong(longestGapMs));

    GuideStore store(storePath);
    std::printf("store: %.0f MB on disk (%.0f MB in pages)\n", QFileInfo(storePath).size() / 1e6,
                store.sizeBytes() / 1e6);

    const QStringList addresses{QStringLiteral("http://127.0.0.1/guide.xml.gz")};
    QSet<QString> ids;
    for (int c = 0; c < channels; ++c)
        ids.insert(QString::fromLatin1(channelId(c)));
    // Wall time and this thread's processor time: on a shared machine the
    // wall time counts the waits for a core too.
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const GuideChannels window = store.window(addresses, ids, now, now + 4 * 60 * kMinute);
        std::printf("now/next window for %lld channels (%s): %.1f ms, processor %.1f ms\n", qlonglong(window.size()),
                    round == 0 ? "first" : "again", timer.nsecsElapsed() / 1e6, cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
    }
    // One screen of the grid: the span, then 20 rows of 18 hours each.
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        (void)store.span(addresses);
        const double spanMs = timer.nsecsElapsed() / 1e6;
        qint64 blocks = 0;
        for (int c = 0; c < 20; ++c)
            blocks += store
                          .programmes(addresses, QString::fromLatin1(channelId(c * (channels / 20))),
                                      now - 6 * 60 * kMinute, now + 12 * 60 * kMinute)
                          .size();
        std::printf("grid screen (%s): span %.1f ms, 20 rows (%lld programmes) %.1f ms in all\n",
                    round == 0 ? "first" : "again", spanMs, qlonglong(blocks), timer.nsecsElapsed() / 1e6);
    }
    return 0;
}
