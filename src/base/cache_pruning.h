#pragma once
#include <QSet>
#include <QString>
#include <QtGlobal>

class QFile;

// Keeps a cache folder on disk within a size. A file counts as used when it
// was last modified, and readers mark the files they use (markUsed), so the
// files removed first are those shown the longest time ago.
namespace CachePruning {

struct Budget
{
    qint64 limitBytes; // pruning starts once the files together pass this,
    qint64 keepBytes;  // and removes the least recently used until they fit in this
};

// Prunes the files directly in `folder`, neither its subfolders nor symbolic
// links; returns the bytes removed. Any thread: a file that is open
// elsewhere, or that cannot be removed, is harmless.
qint64 prune(const QString &folder, Budget budget);

// Removes the files directly in `folder` whose name up to its first dot is
// not in `keep` and that were last used more than `unusedForMs` ago (for
// caches keyed by address, once nothing names the address any more); returns
// the bytes removed. Any thread.
qint64 pruneUnnamed(const QString &folder, const QSet<QString> &keep, qint64 unusedForMs);

// Marks an open cached file as used now. A file marked within a day of now
// is left alone, so that reading the cache seldom writes to the disk.
void markUsed(QFile &file);

} // namespace CachePruning
