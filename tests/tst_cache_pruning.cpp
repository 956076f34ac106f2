/*
 * Runs CachePruning against real files in temporary folders, so sizes and modification times come
 * from the disk. The prune tests build a folder, call prune with a limit and an amount to keep,
 * then compare the returned byte count and the names left. The markUsed test ages a single file,
 * opens it for reading and checks whether its time moved to now. The two belong together: prune
 * orders files by the time that markUsed refreshes.
 */
#include "base/cache_pruning.h"

#include <QtTest>

// The caches' files are made here with the sizes and ages of each case; a
// file's age is its modification time, which readers refresh on use.
class TestCachePruning : public QObject
{
    Q_OBJECT

    static QDateTime hoursAgo(int hours) { return QDateTime::currentDateTimeUtc().addSecs(-qint64(hours) * 3600); }

    static void makeFile(const QString &path, qint64 size, int ageHours)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
        // Set last, while the file is still open: resizing afterwards would move the modification
        // time to now and lose the age.
        QVERIFY(file.setFileTime(hoursAgo(ageHours), QFileDevice::FileModificationTime));
    }

    static QStringList filesIn(const QString &folder)
    {
        // Sorted by name, so the rows must give the "left" column in name order, not in age order.
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void leastRecentlyUsedGoFirst_data()
    {
        // Each file: "name size age-in-hours".
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("keep");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("within the limit, above what is kept: nothing goes")
            << QStringList{"a 400 48", "b 400 24"} << qint64(1000) << qint64(500) << QStringList{"a", "b"};
        QTest::newRow("exactly the limit")
            << QStringList{"a 500 48", "b 500 24"} << qint64(1000) << qint64(500) << QStringList{"a", "b"};
        // 1200 bytes are over 1000, so a (72 h) goes, leaving 900, then b (48 h), leaving 600.
        // That fits in 700, and prune returns 600.
        QTest::newRow("over the limit: the oldest go until the rest fits")
            << QStringList{"c 300 24", "a 300 72", "d 300 1", "b 300 48"} << qint64(1000) << qint64(700)
            << QStringList{"c", "d"};
        // The total is 1100. Removing z, the oldest, leaves exactly 1000, which counts as fitting.
        QTest::newRow("age decides, not size or name")
            << QStringList{"a 100 1", "b 900 2", "z 100 3"} << qint64(1000) << qint64(1000) << QStringList{"a", "b"};
        // The newest file has no protection: if it alone exceeds what is kept, the folder ends up
        // empty.
        QTest::newRow("one large file alone over the limit")
            << QStringList{"a 2000 1"} << qint64(1000) << qint64(800) << QStringList{};
        QTest::newRow("an empty folder") << QStringList{} << qint64(0) << qint64(0) << QStringList{};
    }
    void leastRecentlyUsedGoFirst()
    {
        QFETCH(QStringList, files);
        QFETCH(qint64, limit);
        QFETCH(qint64, keep);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        qint64 total = 0, kept = 0;
        for (const QString &f : files) {
            const QStringList parts = f.split(u' ');
            makeFile(dir.filePath(parts[0]), parts[1].toLongLong(), parts[2].toInt());
            total += parts[1].toLongLong();
            if (left.contains(parts[0]))
                kept += parts[1].toLongLong();
        }
        QCOMPARE(CachePruning::prune(dir.path(), {limit, keep}), total - kept);
        QCOMPARE(filesIn(dir.path()), left);
    }

    // A folder's subfolders (the thumbnails beside the logos) have budgets of
    // their own, and a link planted in a cache must not lead to removing or
    // counting what it points at.
    void subfoldersAndLinksAreLeftAlone()
    {
        QTemporaryDir outside, dir;
        makeFile(outside.filePath("target"), 5000, 100);
        QVERIFY(QFile::link(outside.filePath("target"), dir.filePath("link")));
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        makeFile(dir.filePath("sub/old"), 5000, 100);
        makeFile(dir.filePath("a"), 600, 48);
        makeFile(dir.filePath("b"), 600, 1);
        // Only a and b count, 1200 in all; removing a leaves 600. Counting the link's target or
        // sub/old would change the result.
        QCOMPARE(CachePruning::prune(dir.path(), {1000, 700}), qint64(600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"b", "link", "sub"}));
        QVERIFY(QFile::exists(dir.filePath("sub/old")));
        QCOMPARE(QFileInfo(outside.filePath("target")).size(), qint64(5000));
    }

    void markUsedRefreshesStaleTimes_data()
    {
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("used an hour ago") << 1 << false;
        QTest::newRow("used 23 hours ago") << 23 << false;
        QTest::newRow("used two days ago") << 48 << true;
        QTest::newRow("a year ago") << 24 * 365 << true;
        // A time in the future would otherwise make the file look the most recently used until the
        // clock caught up.
        QTest::newRow("two days ahead of the clock") << -48 << true;
    }
    void markUsedRefreshesStaleTimes()
    {
        QFETCH(int, ageHours);
        QFETCH(bool, refreshed);
        QTemporaryDir dir;
        const QString path = dir.filePath("logo");
        makeFile(path, 10, ageHours);
        // Read back from the disk, not taken from ageHours, so that rounding by the file system
        // cannot upset the exact comparison below.
        const QDateTime before = QFileInfo(path).lastModified();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly)); // as the readers open them
        CachePruning::markUsed(file);
        file.close();
        const QDateTime after = QFileInfo(path).lastModified();
        if (refreshed)
            QVERIFY2(qAbs(after.secsTo(QDateTime::currentDateTimeUtc())) < 60, qPrintable(after.toString(Qt::ISODate)));
        else
            QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestCachePruning)
#include "tst_cache_pruning.moc"
