#include "list_copies.h"

#include "base/debug_log.h"
#include "base/memory_release.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <zlib.h>

namespace {
constexpr qint64 kMaxMetaBytes = 64 * 1024;
constexpr qsizetype kMaxValidatorBytes = 1024;
constexpr qsizetype kChunk = 256 * 1024;
// A file left by a write cut off (QSaveFile's temporary, or one half of a
// copy) is removed once it is this old: a write under way is never older.
constexpr qint64 kLeftoverAgeMs = 3600 * 1000;

const QString kBodySuffix = QStringLiteral(".body.gz");
const QString kMetaSuffix = QStringLiteral(".json");

QString fileStem(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A validator goes back into a request header: printable ASCII of a sane
// length, or nothing.
QByteArray headerSafe(const QByteArray &value)
{
    if (value.size() > kMaxValidatorBytes)
        return {};
    for (char c : value)
        if (c < 0x20 || c > 0x7e)
            return {};
    return value;
}

quint32 littleEndian32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}
} // namespace

struct ListCopies::Meta
{
    QString key;
    ListCopyInfo info;
    qint64 storedSize = 0; // the compressed file's size
    quint32 crc = 0;       // the plain body's CRC-32, as in the gzip trailer
};

ListCopies::ListCopies(QString folder) : m_folder(std::move(folder)) {}

QString ListCopies::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/lists");
}

QString ListCopies::bodyPath(const QString &key) const { return m_folder + u'/' + fileStem(key) + kBodySuffix; }
QString ListCopies::metaPath(const QString &key) const { return m_folder + u'/' + fileStem(key) + kMetaSuffix; }

std::optional<ListCopies::Meta> ListCopies::readMeta(const QString &key) const
{
    QFile file(metaPath(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMetaBytes)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    Meta meta;
    meta.key = o.value(QLatin1String("key")).toString();
    meta.info.validators.etag = headerSafe(o.value(QLatin1String("etag")).toString().toLatin1());
    meta.info.validators.lastModified = headerSafe(o.value(QLatin1String("lastModified")).toString().toLatin1());
    meta.info.contentType = o.value(QLatin1String("contentType")).toString().toLatin1();
    const qint64 fetchedAt = qint64(o.value(QLatin1String("fetchedAt")).toDouble());
    meta.info.fetchedAt = fetchedAt > 0 ? QDateTime::fromMSecsSinceEpoch(fetchedAt) : QDateTime();
    meta.info.plainSize = qint64(o.value(QLatin1String("plainSize")).toDouble(-1));
    meta.storedSize = qint64(o.value(QLatin1String("storedSize")).toDouble(-1));
    const double crc = o.value(QLatin1String("crc")).toDouble(-1);
    if (meta.key != key || !meta.info.fetchedAt.isValid() || meta.info.plainSize < 0 ||
        meta.info.plainSize > kLargestBody || meta.storedSize < 20 || meta.info.plainSize > meta.storedSize * 1100 ||
        crc < 0 || crc > 0xffffffffu)
        return std::nullopt; // another key's (a hash collision) or not ours
    meta.crc = quint32(crc);
    return meta;
}

bool ListCopies::writeMeta(const Meta &meta) const
{
    QSaveFile file(metaPath(meta.key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject o{{QStringLiteral("key"), meta.key},
                        {QStringLiteral("etag"), QString::fromLatin1(meta.info.validators.etag)},
                        {QStringLiteral("lastModified"), QString::fromLatin1(meta.info.validators.lastModified)},
                        {QStringLiteral("contentType"), QString::fromLatin1(meta.info.contentType)},
                        {QStringLiteral("fetchedAt"), double(meta.info.fetchedAt.toMSecsSinceEpoch())},
                        {QStringLiteral("plainSize"), double(meta.info.plainSize)},
                        {QStringLiteral("storedSize"), double(meta.storedSize)},
                        {QStringLiteral("crc"), double(meta.crc)}};
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return file.commit();
}

std::optional<ListCopyInfo> ListCopies::info(const QString &key) const
{
    const std::optional<Meta> meta = readMeta(key);
    QFile body(bodyPath(key));
    // The gzip trailer holds the CRC and the size (modulo 2^32) of the
    // plain bytes: a body from another write, or cut short, differs.
    bool matches = false;
    if (meta && body.open(QIODevice::ReadOnly) && body.size() == meta->storedSize && body.seek(body.size() - 8)) {
        const QByteArray trailer = body.read(8);
        matches = trailer.size() == 8 && littleEndian32(trailer.constData()) == meta->crc &&
                  littleEndian32(trailer.constData() + 4) == quint32(meta->info.plainSize);
    }
    body.close();
    if (matches)
        return meta->info;
    if (meta || body.exists())
        remove(key);
    return std::nullopt;
}

std::optional<ListCopy> ListCopies::read(const QString &key) const
{
    const std::optional<Meta> meta = readMeta(key);
    QFile file(bodyPath(key));
    if (!meta || !file.open(QIODevice::ReadOnly) || file.size() != meta->storedSize) {
        file.close();
        if (meta || file.exists())
            remove(key);
        return std::nullopt;
    }
    // One read and one inflate into a body of the size written down: the
    // copy is shown at start-up, before anything else is read.
    // Both buffers' pages are made present at once rather than one fault
    // at a time: for a large list that is a good part of the read.
    QByteArray stored(meta->storedSize, Qt::Uninitialized);
    preparePages(stored.data(), size_t(stored.size()));
    if (file.read(stored.data(), stored.size()) != stored.size())
        stored.clear();
    ListCopy copy{meta->info, QByteArray(meta->info.plainSize, Qt::Uninitialized)};
    preparePages(copy.body.data(), size_t(copy.body.size()));
    z_stream z{};
    bool whole = false;
    if (stored.size() == meta->storedSize && inflateInit2(&z, 15 + 16) == Z_OK) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData()));
        z.avail_in = uInt(stored.size());
        // Room for one byte more than expected, so a longer body shows.
        char spare = 0;
        z.next_out = reinterpret_cast<Bytef *>(copy.body.data());
        z.avail_out = uInt(copy.body.size());
        int rc = inflate(&z, Z_FINISH);
        if (rc == Z_BUF_ERROR && z.avail_out == 0) {
            z.next_out = reinterpret_cast<Bytef *>(&spare);
            z.avail_out = 1;
            rc = inflate(&z, Z_FINISH);
        }
        // zlib checks the trailer's CRC and size before it says the end.
        whole = rc == Z_STREAM_END && qint64(z.total_out) == meta->info.plainSize && z.avail_in == 0;
        inflateEnd(&z);
    }
    if (!whole) {
        DebugLog::write(logCatalogue(), QStringLiteral("List copy: %1 is damaged, removed").arg(file.fileName()));
        file.close();
        remove(key);
        return std::nullopt;
    }
    // Both halves, so that pruning takes neither before the other.
    CachePruning::markUsed(file);
    if (QFile metaFile(metaPath(key)); metaFile.open(QIODevice::ReadOnly))
        CachePruning::markUsed(metaFile);
    return copy;
}

bool ListCopies::store(const QString &key, const QByteArray &body, const QByteArray &contentType,
                       const ListValidators &validators, const QDateTime &fetchedAt) const
{
    if (body.size() > kLargestBody)
        return false;
    QDir().mkpath(m_folder);
    Meta meta{key,
              {{headerSafe(validators.etag), headerSafe(validators.lastModified)},
               contentType.left(kMaxValidatorBytes),
               fetchedAt,
               body.size()},
              0,
              0};

    QSaveFile file(bodyPath(key));
    z_stream z{};
    bool ok = file.open(QIODevice::WriteOnly) &&
              deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (ok) {
        QByteArray out(kChunk, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
        z.avail_in = uInt(body.size());
        int rc = Z_OK;
        while (ok && rc != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            rc = deflate(&z, Z_FINISH);
            const qint64 produced = out.size() - qint64(z.avail_out);
            ok = (rc == Z_OK || rc == Z_STREAM_END) && file.write(out.constData(), produced) == produced &&
                 qint64(z.total_out) <= m_budget.keepBytes;
        }
        meta.storedSize = qint64(z.total_out);
        meta.crc = quint32(z.adler); // with a gzip wrapper, the CRC-32 of what went in
        deflateEnd(&z);
    }
    if (!ok) { // the copy before stays: it is still a list from its time
        file.cancelWriting();
        DebugLog::write(logCatalogue(),
                        QStringLiteral("List copy: cannot keep %1 (%2 bytes)").arg(key).arg(body.size()));
        return false;
    }
    // The new body with the old description would not match its trailer:
    // if the description cannot be written, the copy is no copy.
    if (!file.commit() || !writeMeta(meta)) {
        remove(key);
        return false;
    }
    prune(m_folder, m_budget);
    return true;
}

bool ListCopies::confirm(const QString &key, const QDateTime &at) const
{
    std::optional<Meta> meta = readMeta(key);
    if (!meta)
        return false;
    meta->info.fetchedAt = at;
    if (QFile body(bodyPath(key)); body.open(QIODevice::ReadOnly))
        CachePruning::markUsed(body);
    return writeMeta(*meta);
}

void ListCopies::remove(const QString &key) const
{
    QFile::remove(metaPath(key));
    QFile::remove(bodyPath(key));
}

qint64 ListCopies::prune(const QString &folder, CachePruning::Budget budget)
{
    qint64 removed = CachePruning::prune(folder, budget);
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - kLeftoverAgeMs;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (file.lastModified().toMSecsSinceEpoch() > before)
            continue;
        const QString name = file.fileName();
        const QString stem = name.section(u'.', 0, 0);
        const bool body = name == stem + kBodySuffix, meta = name == stem + kMetaSuffix;
        const QString partner = folder + u'/' + stem + (body ? kMetaSuffix : kBodySuffix);
        if ((body || meta) && QFile::exists(partner))
            continue;
        const qint64 size = file.size();
        if (QFile::remove(file.filePath()))
            removed += size;
    }
    return removed;
}
