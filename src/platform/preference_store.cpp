/*
 * Holds preferences as encoded bytes in memory and merges the changed ones into the file. A setter
 * stores the value, marks its key in m_pending and schedules flush() for the next turn of the
 * event loop, so several changes share one save. flush() reads the file afresh, has it kept aside
 * if the rewrite would lose something, then replaces it. Getters decode on each call and record
 * what they cannot read in m_unreadable, which later decides whether a save needs that copy.
 */
#include "preference_store.h"

#include "base/debug_log.h"
#include "platform/ini_codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

PreferenceStore::PreferenceStore(QObject *parent) : PreferenceStore(defaultFileName(), parent) {}

PreferenceStore::PreferenceStore(const QString &fileName, QObject *parent) : QObject(parent), m_fileName(fileName)
{
    FileRead read = readFile(fileName);
    m_entries = std::move(read.entries);
    if (!read.loss.isEmpty())
        DebugLog::write(logPlatform(),
                        QStringLiteral("Preferences file %1: %2; it is copied aside before it is first saved")
                            .arg(fileName, read.loss));
    // A save killed between naming its new file and renaming it leaves that
    // file behind ("Telvanto.ini.XXXXXX"). Old ones are nobody's save.
    const QFileInfo info(fileName);
    // Ten minutes of age spares the temporary file of a save another process may be making now.
    // The six question marks match just the random suffix, so the longer ".unreadable-" names are
    // left alone.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const QFileInfo &leftover :
         info.dir().entryInfoList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
        if (leftover.lastModified() < stale)
            QFile::remove(leftover.filePath());
}

// A scheduled flush does not run once its object is gone, so changes from the last loop turn are
// written here.
PreferenceStore::~PreferenceStore() { flush(); }

QString PreferenceStore::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Telvanto/Telvanto.ini");
}

QString PreferenceStore::asideFileName(const QString &fileName, const QDateTime &when)
{
    return fileName + QStringLiteral(".unreadable-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

PreferenceStore::FileRead PreferenceStore::readFile(const QString &fileName)
{
    FileRead read;
    QFile file(fileName);
    // With opened left false, keepAside() knows there are no bytes to copy and renames the file
    // instead.
    if (!file.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(fileName)) // there, but not for us: a save would replace it unread
            read.loss = QStringLiteral("it cannot be opened (%1)").arg(file.errorString());
        return read; // an empty store
    }
    read.opened = true;
    read.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        read.loss = QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    else if (!QByteArrayView(read.bytes).isValidUtf8() || read.bytes.contains('\0'))
        read.loss = QStringLiteral("it is not UTF-8 text");
    // The first reason found is kept: parse() may report its own only when there is none yet.
    // Entries are taken even from a damaged file, so what can be parsed stays usable.
    read.entries = IniCodec::parse(read.bytes, read.loss.isEmpty() ? &read.loss : nullptr);
    return read;
}

QByteArray PreferenceStore::encodeList(const QStringList &texts) { return IniCodec::encodeList(texts); }

std::optional<QStringList> PreferenceStore::decodeList(QByteArrayView raw) { return IniCodec::decodeList(raw); }

const QByteArray *PreferenceStore::raw(const QString &name) const
{
    // Entries are stored under escaped keys, so a plain name would miss any key that escaping
    // changes. The returned pointer leads into m_entries and holds only until that list changes.
    const QString key = QString::fromLatin1(IniCodec::escapeKey(name));
    for (const auto &entry : m_entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

void PreferenceStore::setRaw(const QString &name, const QByteArray &value)
{
    const QString key = QString::fromLatin1(IniCodec::escapeKey(name));
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
    if (it != m_entries.end())
        it->second = value;
    else
        m_entries.append({key, value});
    // Only keys marked here are written over the file's own values in flush().
    m_pending.insert(key);
    scheduleFlush();
}

void PreferenceStore::noteUnreadable(const QString &name, const QByteArray &value) const
{
    // The bytes are kept along with the key, so that lossOnSave() can tell whether the file still
    // holds this very value.
    m_unreadable.insert(QString::fromLatin1(IniCodec::escapeKey(name)), value);
}

std::optional<QStringList> PreferenceStore::stringList(const QString &key) const
{
    const QByteArray *value = raw(key);
    if (!value)
        return QStringList();
    std::optional<QStringList> texts = decodeList(*value);
    if (!texts)
        noteUnreadable(key, *value);
    return texts;
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value) { setRaw(key, encodeList(value)); }

qint64 PreferenceStore::integer(const QString &key) const
{
    const QByteArray *value = raw(key);
    if (!value)
        return 0;
    // A value that is no text and a text that is no number both leave ok false: "12" gives 12,
    // while "12a" gives 0 and is noted.
    const std::optional<QString> text = IniCodec::decodeText(*value);
    bool ok = false;
    const qint64 v = text ? text->toLongLong(&ok) : 0;
    if (!ok)
        noteUnreadable(key, *value);
    return ok ? v : 0;
}

void PreferenceStore::setInteger(const QString &key, qint64 value) { setRaw(key, QByteArray::number(value)); }

void PreferenceStore::scheduleFlush()
{
    // One timer serves all changes until flush() clears the flag.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &PreferenceStore::flush);
}

QString PreferenceStore::lossOnSave(const FileRead &current) const
{
    if (!current.loss.isEmpty())
        return current.loss;
    // A copy is called for only when the key is about to be replaced, its value was found
    // unreadable, and the file still has those same bytes. A value another program has since
    // rewritten no longer matches.
    for (const auto &[key, value] : current.entries)
        if (m_pending.contains(key))
            if (const auto it = m_unreadable.constFind(key); it != m_unreadable.constEnd() && *it == value)
                return QStringLiteral("the value of %1 is of a form this program does not read").arg(key);
    return {};
}

bool PreferenceStore::keepAside(const FileRead &current, const QString &loss)
{
    // After a failed save the file is unchanged, and without this test each retry would add
    // another copy. The null test is needed because a null array also equals an empty file's
    // bytes.
    if (current.opened && !m_keptAside.isNull() && current.bytes == m_keptAside)
        return true; // this very file is already kept
    const QDateTime now = QDateTime::currentDateTime();
    QString aside = asideFileName(m_fileName, now);
    // Copies made within the same second would share a name, so the second ends in "-2" and the
    // third in "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = asideFileName(m_fileName, now) + u'-' + QString::number(n);
    bool kept = false;
    QString error;
    if (current.opened) {
        QSaveFile copy(aside);
        copy.setDirectWriteFallback(false);
        // A short write stops before commit(), so no partial copy appears under the final name.
        kept = copy.open(QIODevice::WriteOnly) && copy.write(current.bytes) == current.bytes.size() && copy.commit();
        error = copy.errorString();
    } else { // not ours to read: moved aside whole instead
        // Renaming needs rights on the folder, not on the file, so it can work where opening
        // failed. The save that follows then starts from no entries and writes only the pending
        // ones.
        QFile file(m_fileName);
        kept = file.rename(aside);
        error = file.errorString();
    }
    if (!kept) {
        DebugLog::write(logPlatform(),
                        QStringLiteral("Preferences not saved to %1: %2, and it could not be copied aside: %3")
                            .arg(m_fileName, loss, error));
        return false;
    }
    DebugLog::write(logPlatform(), QStringLiteral("Preferences file %1: %2; kept as %3").arg(m_fileName, loss, aside));
    m_keptAside = current.bytes;
    return true;
}

bool PreferenceStore::flush()
{
    // Cleared even if the save fails, so the next setter schedules another. Until then, failed
    // changes wait for that, a direct flush() or the destructor.
    m_flushScheduled = false;
    if (m_pending.isEmpty())
        return true;
    // Keys this run did not change keep what is in the file now.
    FileRead current = readFile(m_fileName);
    // This has to come before the file is replaced, while the old content can still be kept.
    if (const QString loss = lossOnSave(current); !loss.isEmpty() && !keepAside(current, loss))
        return false; // the changes stay pending
    // Starts from the file and lays the pending values over it. If this run changed b to 3 and
    // another program meanwhile set a to 5, the result has both a=5 and b=3.
    Entries merged = std::move(current.entries);
    for (const auto &entry : m_entries) {
        if (!m_pending.contains(entry.first))
            continue;
        auto it = std::find_if(merged.begin(), merged.end(), [&](const auto &e) { return e.first == entry.first; });
        if (it != merged.end())
            it->second = entry.second;
        else
            merged.append(entry);
    }
    // QSaveFile does not create folders, and on a first save there may be none.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(false); // never write over the old file in place
    const QByteArray text = IniCodec::serialise(merged);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        DebugLog::write(logPlatform(),
                        QStringLiteral("Preferences not saved to %1: %2").arg(m_fileName, file.errorString()));
        return false; // the changes stay pending for the next save
    }
    // Only after commit() does memory take the merged state, which is also when getters begin to
    // see other programs' changes.
    m_entries = std::move(merged);
    // The replaced values are gone from the file, so their records go too; those of other keys
    // stay and still guard a later save.
    for (const QString &key : std::as_const(m_pending))
        m_unreadable.remove(key);
    m_pending.clear();
    return true;
}
