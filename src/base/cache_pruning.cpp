/*
 * Removes cached files by age, with the modification time standing for the last use. One way frees
 * space once a folder passes its budget, the other drops old files whose names are no longer
 * wanted. Both depend on readers calling markUsed, or files in use would look old.
 */
#include "cache_pruning.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace CachePruning {

qint64 prune(const QString &folder, Budget budget)
{
    struct Entry
    {
        qint64 usedAt;
        qint64 size;
        QString path;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    entries.reserve(files.size());
    for (const QFileInfo &file : files) {
        entries.push_back({file.lastModified().toMSecsSinceEpoch(), file.size(), file.filePath()});
        total += file.size();
    }
    // With a limit of 100 MB and 80 MB to keep, a folder of 95 MB is left alone, while one of 105
    // MB loses its oldest files until at most 80 MB remain. The gap keeps pruning from running at
    // every small addition.
    if (total <= budget.limitBytes)
        return 0;
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.usedAt < b.usedAt; });
    qint64 removed = 0;
    for (const Entry &entry : entries) {
        if (total - removed <= budget.keepBytes)
            break;
        // A file that could not be removed is not counted, so the loop goes on to newer files to
        // make up for it.
        if (QFile::remove(entry.path))
            removed += entry.size;
    }
    return removed;
}

qint64 pruneUnnamed(const QString &folder, const QSet<QString> &keep, qint64 unusedForMs)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - unusedForMs;
    qint64 removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &file : files) {
        // "abc.png" and "abc.tar.gz" are both looked up as "abc".
        if (keep.contains(file.fileName().section(u'.', 0, 0)) || file.lastModified().toMSecsSinceEpoch() > before)
            continue;
        const qint64 size = file.size();
        if (QFile::remove(file.filePath()))
            removed += size;
    }
    return removed;
}

// The file must be open, since Qt sets times through its handle. One marked 23 hours ago keeps its
// time; one marked 25 hours ago gets the current time.
void markUsed(QFile &file)
{
    constexpr qint64 kDaySecs = 24 * 60 * 60;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A time ahead of the clock (set by another machine, or before the clock
    // was put back) is mended too: it would keep the file from ever going.
    if (std::abs(file.fileTime(QFileDevice::FileModificationTime).secsTo(now)) >= kDaySecs)
        file.setFileTime(now, QFileDevice::FileModificationTime);
}

} // namespace CachePruning
