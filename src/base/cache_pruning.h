#pragma once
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

// Marks an open cached file as used now. A file marked within a day of now
// is left alone, so that reading the cache seldom writes to the disk.
void markUsed(QFile &file);

} // namespace CachePruning
