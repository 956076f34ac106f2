/*
 * Imports small XMLTV guides, built in memory, into a store file on disk and checks what can be
 * read back. Times are given as minutes from one fixed moment, both when a guide is written and
 * when stored programmes are described, so input and expectation can be compared by eye. A guide
 * is known by its address, and the version number given at import tells which import is in force.
 * Each test works in a temporary folder of its own, so nothing carries over from one to the next.
 */
#include "catalogue/guide_store.h"
#include "gzip_body.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <QtTest>

namespace {
// The 64-bit type matters: the 30 days that some tests add to kNow are 2,592,000,000 ms, more than
// a 32-bit int holds.
constexpr qint64 kMinute = 60 * 1000, kHour = 60 * kMinute, kDay = 24 * kHour;
// A fixed "now" on a whole hour: the rows name times relative to it.
const qint64 kNow = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();

// The XMLTV form of a time, in UTC: at(90) is "20261215133000 +0000".
QByteArray at(qint64 minutesFromNow)
{
    return QDateTime::fromMSecsSinceEpoch(kNow + minutesFromNow * kMinute, Qt::UTC)
        .toString(QStringLiteral("yyyyMMddHHmmss +0000"))
        .toLatin1();
}

// Declares channel "one" only; programmes of other channels are stored without a declaration. The
// body goes in unescaped, which lets a row put broken markup into the guide.
QByteArray guide(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           "<channel id=\"one\"><display-name>One</display-name><display-name>One HD</display-name></channel>\n" +
           body + "</tv>\n";
}

// A programme from `from` to `to` minutes after now; `to` of INT_MIN leaves the stop out.
QByteArray programme(const char *channel, int from, int to, const QByteArray &title, const QByteArray &extra = {})
{
    QByteArray p = QByteArray("<programme channel=\"") + channel + "\" start=\"" + at(from) + "\"";
    // Zero and negative offsets are real times here, so the mark for "no stop" has to be a value
    // no row would use.
    if (to != INT_MIN)
        p += " stop=\"" + at(to) + "\"";
    return p + "><title lang=\"en\">" + title + "</title>" + extra + "</programme>\n";
}

// "from-to title" per programme, minutes after now.
QStringList describe(const QList<StoredProgramme> &list)
{
    // Offsets before now come out negative, so a range can read "-300-0" or "-10110--10050".
    QStringList out;
    for (const StoredProgramme &p : list)
        out << QStringLiteral("%1-%2 %3").arg((p.start - kNow) / kMinute).arg((p.stop - kNow) / kMinute).arg(p.title);
    return out;
}

// Passes kNow as the current time, so that what counts as too old does not depend on the day the
// test runs. The result tells two things apart: how the reading went, and whether the store took
// the guide.
GuideStore::Import importBytes(GuideStore &store, const QString &address, qint64 version, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return store.import(address, version, &buffer, kNow, Xmltv::Limits{});
}

const QString kA = QStringLiteral("http://g/a.xml"), kB = QStringLiteral("http://g/b.xml");
} // namespace

class TestGuideStore : public QObject
{
    Q_OBJECT
private slots:
    // What an import keeps of a channel, and what a broken or cut guide keeps.
    void import_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("kept"); // channel "one", from a week back on
        QTest::addColumn<bool>("complete");
        // The end of a programme decides, not its start. "Crosses the week" starts 10110 minutes
        // back, beyond the week's 10080, but ends 10050 back and stays; "Too old" ended before
        // that. Ahead of now nothing is cut, even 13 days on.
        QTest::newRow("a week back to the end of the data")
            << guide(programme("one", -8 * 24 * 60, -8 * 24 * 60 + 30, "Too old") +
                     programme("one", -7 * 24 * 60 - 30, -7 * 24 * 60 + 30, "Crosses the week") +
                     programme("one", 0, 60, "Now") + programme("one", 13 * 24 * 60, 13 * 24 * 60 + 60, "Far"))
            << QStringList{"-10110--10050 Crosses the week", "0-60 Now", "18720-18780 Far"} << true;
        // Programmes are sorted by start. "Open" takes the start of the next one, 90, as its stop;
        // of two with the same start the first in the file stays. "Backwards" is dropped, and so
        // is "Endless", which has no successor to take a stop from.
        QTest::newRow("out of order, no stop, same start twice, ends before it starts")
            << guide(programme("one", 60, INT_MIN, "Open") + programme("one", 0, 60, "First") +
                     programme("one", 0, 30, "Same start") + programme("one", 90, 120, "Last") +
                     programme("one", 200, 150, "Backwards") + programme("one", 300, INT_MIN, "Endless"))
            << QStringList{"0-60 First", "60-90 Open", "90-120 Last"} << true;
        QTest::newRow("other channels are kept apart")
            << guide(programme("two", 0, 60, "Two's") + programme("one", 0, 30, "One's")) << QStringList{"0-30 One's"}
            << true;
        // The wrong closing tag ends the reading there, so "After" is lost too, though it is well
        // formed itself.
        QTest::newRow("broken: what came before stays")
            << guide(programme("one", 0, 30, "Before") + "<programme channel=\"one\" start=\"" + at(30) +
                     "\"><title>Broken</titl></programme>" + programme("one", 60, 90, "After"))
            << QStringList{"0-30 Before"} << false;
        // Ends the text after "Cu", inside the second title. That programme is never closed, so it
        // must not be stored with half a title.
        QByteArray cut = guide(programme("one", 0, 30, "Whole") + programme("one", 30, 60, "Cut"));
        cut.truncate(cut.indexOf("Cut") + 2);
        QTest::newRow("cut off") << cut << QStringList{"0-30 Whole"} << false;
        // A gzip file ends with 8 bytes of checksum and length, so cutting 12 also takes some of
        // the compressed data. Nothing tells the import that the bytes are compressed; it has to
        // notice by itself.
        QTest::newRow("cut off, compressed")
            << gzipped(cut).left(gzipped(cut).size() - 12) << QStringList{"0-30 Whole"} << false;
    }
    void import()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, kept);
        QFETCH(bool, complete);
        // Declared before the store, so that the store is closed before the folder is deleted.
        QTemporaryDir folder;
        GuideStore store(GuideStore::pathIn(folder.path()));
        QVERIFY2(store.isOpen(), qPrintable(store.error()));
        const GuideStore::Import r = importBytes(store, kA, 1, xml);
        // A broken or cut guide is still committed with the part that could be read; only the
        // error text shows that it is incomplete.
        QVERIFY(r.committed);
        QCOMPARE(r.read.error.isEmpty(), complete);
        // The window is wider than any row's times, so a programme missing here was not stored,
        // rather than just not asked for.
        QCOMPARE(describe(store.programmes({kA}, "one", kNow - 30 * kDay, kNow + 30 * kDay)), kept);
        QCOMPARE(store.version(kA), 1);
    }

    // The details the grid shows; the window the now/next schedule reads.
    void detailsAndWindow()
    {
        QTemporaryDir folder;
        GuideStore store(GuideStore::pathIn(folder.path()));
        // Of these only the first description is kept, with its spaces collapsed. The xmltv_ns
        // numbers count from zero, so "1.4.0/1" becomes "S2 E5".
        const QByteArray extra = "<desc lang=\"en\">  About   it </desc><desc>Second</desc><category>News</category>"
                                 "<episode-num system=\"xmltv_ns\">1.4.0/1</episode-num><sub-title>x</sub-title>";
        importBytes(store, kA, 1,
                    guide(programme("one", -300, 0, "Long ago") + programme("one", 0, 45, "Now", extra) +
                          programme("one", 45, 50, "Next") + programme("one", 600, 660, "Later")));
        // A window of one millisecond finds what is on at that moment. "Long ago" stops exactly at
        // kNow and is not returned: a stop time no longer belongs to its programme.
        const QList<StoredProgramme> now = store.programmes({kA}, "one", kNow, kNow + 1);
        QCOMPARE(now.size(), 1);
        QCOMPARE(now[0], (StoredProgramme{kNow, kNow + 45 * kMinute, "Now", "About it", "News", "S2 E5"}));
        // A window starting inside the long programme finds it through the channel's longest.
        QCOMPARE(describe(store.programmes({kA}, "one", kNow - kMinute, kNow + 46 * kMinute)),
                 (QStringList{"-300-0 Long ago", "0-45 Now", "45-50 Next"}));
        // "Now" began before the window but still runs in it, so it counts; "Later" starts after
        // its end. A channel without programmes gets no entry at all, not an empty list.
        const GuideChannels window = store.window({kA}, {"one", "absent"}, kNow + 10 * kMinute, kNow + 4 * kHour);
        QCOMPARE(window.keys(), QStringList{"one"});
        QCOMPARE(window["one"].size(), 2);
        QCOMPARE(window["one"][1].title, QString("Next"));
        // From the earliest start to the latest stop of the stored guide, whatever window was read
        // before.
        QCOMPARE(store.span({kA}), std::make_pair(kNow - 300 * kMinute, kNow + 660 * kMinute));
    }

    // A channel several guides list takes the first guide's programmes;
    // one guide only has the other channel.
    void guidesInOrder()
    {
        QTemporaryDir folder;
        GuideStore store(GuideStore::pathIn(folder.path()));
        importBytes(store, kA, 1, guide(programme("one", 0, 60, "A's one")));
        importBytes(store, kB, 1, guide(programme("one", 0, 60, "B's one") + programme("two", 0, 60, "B's two")));
        // The choice is made for each channel: "one" comes from the first guide alone, without the
        // second's programmes mixed in, while "two" is only in the second.
        const GuideChannels w = store.window({kA, kB}, {"one", "two"}, kNow, kNow + kHour);
        QCOMPARE(w["one"].first().title, QString("A's one"));
        QCOMPARE(w["two"].first().title, QString("B's two"));
        // With the addresses swapped the other guide wins, so the order of the list counts, not
        // the order of import.
        QCOMPARE(describe(store.programmes({kB, kA}, "one", kNow, kNow + kHour)), QStringList{"0-60 B's one"});
    }

    // A refresh replaces the guide in one step: a reader on another thread,
    // with a connection of its own, sees the old guide or the new one, whole,
    // never a part or none.
    void refreshIsAtomic()
    {
        QTemporaryDir folder;
        const QString path = GuideStore::pathIn(folder.path());
        // A day of half-hour programmes gives 48 for each channel: 200 channels make 9600
        // programmes, 150 make 7200. Title and counts both differ between the two guides, so a
        // mixture shows up either way.
        const auto make = [](const char *title, int channels) {
            QByteArray body;
            for (int c = 0; c < channels; ++c)
                for (int m = 0; m < 24 * 60; m += 30)
                    body += programme(QByteArray("c" + QByteArray::number(c)).constData(), m, m + 30, title);
            return guide(body);
        };
        const QByteArray oldGuide = make("Old", 200), newGuide = make("New", 150);
        GuideStore writer(path);
        // Stored before the reader starts, so that an empty result is never a legitimate answer.
        QVERIFY(importBytes(writer, kA, 1, oldGuide).committed);

        // The ids of the larger guide, which include those of the smaller one; channels left over
        // from the old guide would be seen.
        QSet<QString> ids;
        for (int c = 0; c < 200; ++c)
            ids << QStringLiteral("c%1").arg(c);
        std::atomic<bool> done{false};
        QStringList seen; // "Old 200", "New 150"; anything else is a torn read
        // Only this thread touches the list of results until it has been joined, so the list needs
        // no lock.
        std::thread reader([&] {
            GuideStore store(path);
            while (!done) {
                // The guides cover 24 hours from now, so this window takes in every programme.
                const GuideChannels w = store.window({kA}, ids, kNow, kNow + 25 * kHour);
                QSet<QString> titles;
                qsizetype programmes = 0;
                for (const QList<Programme> &list : w) {
                    programmes += list.size();
                    for (const Programme &p : list)
                        titles << p.title;
                }
                const QString what = QStringList(titles.values()).join(u',') + u' ' + QString::number(w.size()) + u' ' +
                                     QString::number(programmes);
                // Notes a result only when it differs from the last one, which keeps the list
                // short however often the loop runs.
                if (seen.isEmpty() || seen.last() != what)
                    seen << what;
            }
        });
        // The version rises with each import: 2 and 3 in the first round, 6 and 7 in the last.
        for (int round = 0; round < 3; ++round) {
            QVERIFY(importBytes(writer, kA, 2 + 2 * round, newGuide).committed);
            QVERIFY(importBytes(writer, kA, 3 + 2 * round, oldGuide).committed);
        }
        // Has to come before the join, as the reader loops until it sees the flag.
        done = true;
        reader.join();
        const QStringList allowed{"Old 200 9600", "New 150 7200"};
        // How often the reader catches each guide depends on timing, so the check is only that
        // nothing else was ever seen.
        for (const QString &s : seen)
            QVERIFY2(allowed.contains(s), qPrintable(seen.join(u'|')));
        QCOMPARE(writer.addresses(), QStringList{kA}); // the older imports are gone
    }

    // A cancelled import changes nothing; the guide stored before stays.
    void cancelledImportKeepsTheGuide()
    {
        QTemporaryDir folder;
        GuideStore store(GuideStore::pathIn(folder.path()));
        importBytes(store, kA, 1, guide(programme("one", 0, 60, "Kept")));
        // Set before the import begins, so the outcome does not depend on timing. The limits hold
        // only a pointer to the flag, which must therefore outlive the import.
        std::atomic<bool> cancel{true};
        Xmltv::Limits limits;
        limits.cancel = &cancel;
        QBuffer buffer;
        buffer.setData(guide(programme("one", 0, 60, "Never")));
        buffer.open(QIODevice::ReadOnly);
        const GuideStore::Import r = store.import(kA, 2, &buffer, kNow, limits);
        QVERIFY(r.read.cancelled);
        // Unlike a broken guide, whose readable part is stored, a cancelled one is dropped as a
        // whole.
        QVERIFY(!r.committed);
        QCOMPARE(store.version(kA), 1);
        QCOMPARE(describe(store.programmes({kA}, "one", kNow, kNow + kHour)), QStringList{"0-60 Kept"});
    }

    // Pruning: programmes that ended more than a week ago, guides nobody
    // names, then the oldest imports while the store is over its budget.
    void pruning()
    {
        QTemporaryDir folder;
        GuideStore store(GuideStore::pathIn(folder.path()));
        const QString c = QStringLiteral("http://g/c.xml");
        // "Six days" is within the week at import and is stored. Pruning with a time two days
        // later makes it almost eight days old.
        importBytes(
            store, kA, 1,
            guide(programme("one", -6 * 24 * 60, -6 * 24 * 60 + 60, "Six days") + programme("one", 0, 60, "Now")));
        importBytes(store, kB, 1, guide(programme("one", 0, 60, "B")));
        // 1440 programmes with 400 bytes of description each come to 576,000 bytes, enough for the
        // size check below and far over the small budget.
        QByteArray big;
        for (int m = 0; m < 5 * 24 * 60; m += 5)
            big += programme("one", m, m + 5, "C", "<desc>" + QByteArray(400, 'x') + "</desc>");
        importBytes(store, c, 1, guide(big)); // imported last: the newest
        const qint64 full = store.sizeBytes();
        QVERIFY(full > 500'000);

        // Two days later, "b" named by no one: it goes, and "a"'s old programme with it.
        QCOMPARE(store.prune({kA, c}, kNow + 2 * kDay), 1);
        // An address without a guide reads as version 0. The 1 returned by the pruning counts
        // guides; the old programme removed from "a" is not part of it.
        QCOMPARE(store.version(kB), 0);
        QCOMPARE(describe(store.programmes({kA}, "one", kNow - 30 * kDay, kNow + kDay)), QStringList{"0-60 Now"});
        // Over a small budget: "a" (imported first) goes, the newest stays.
        QCOMPARE(store.prune({kA, c}, kNow + 2 * kDay, 4096), 1);
        // The last guide is far over the 4096 bytes itself and still stays: the budget never
        // empties the store.
        QCOMPARE(store.addresses(), QStringList{c});
        // Pruning must not make the file grow by more than 4096 bytes over its size before.
        QVERIFY(QFileInfo(GuideStore::pathIn(folder.path())).size() <= full + 4096);
    }

    // The store survives a restart; a damaged file is made again, empty.
    void restartAndDamage()
    {
        QTemporaryDir folder;
        const QString path = GuideStore::pathIn(folder.path());
        {
            // The block closes the store, so the next one really reads from the disk.
            GuideStore store(path);
            importBytes(store, kA, 7, guide(programme("one", 0, 60, "Stored")));
        }
        {
            GuideStore store(path);
            QCOMPARE(store.version(kA), 7);
            QCOMPARE(store.window({kA}, {"one"}, kNow, kNow + kHour)["one"].first().title, QString("Stored"));
        }
        // SQLite's write-ahead log and its index. With them gone, the reopened store has only the
        // damaged main file to go by.
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(path + suffix);
        QFile file(path);
        // Opening for writing empties the file first, so nothing of the old database is left under
        // the filler.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'j'));
        file.close();
        GuideStore store(path);
        QVERIFY2(store.isOpen(), qPrintable(store.error()));
        // Damage costs the stored guides but not the store: it opens without an error, empty, and
        // the next line shows that it takes imports again.
        QCOMPARE(store.version(kA), 0);
        QVERIFY(importBytes(store, kA, 8, guide(programme("one", 0, 60, "Again"))).committed);
    }
};

QTEST_GUILESS_MAIN(TestGuideStore)
#include "tst_guide_store.moc"
