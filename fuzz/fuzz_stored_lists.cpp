// Favourites and history in the preferences file: the file is read, each
// stored text of a list becomes a record or is kept aside unchanged, and a
// save writes both back. Lists written read back the same, also when
// QSettings (which wrote the file in earlier versions) wrote them, keys not
// written stay, and a save that replaces a value the store could not read
// first copies the file aside, bytes intact.
#include "fuzz_support.h"

#include "models/playlist_item.h"
#include "platform/preference_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QString nextFileName()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/telvanto-fuzz-prefs-XXXXXX"));
    static quint64 n = 0; // QSettings caches files by name: one name per input
    return dir.path() + QStringLiteral("/%1/Telvanto.ini").arg(n++);
}

// How the program turns a stored list into records, checked: every text is
// a record or kept aside unchanged, in order.
std::optional<StoredRecords> readRecords(const std::optional<QStringList> &texts)
{
    if (!texts)
        return std::nullopt;
    StoredRecords read = readStoredRecords(*texts);
    fuzz::check(read.items.size() + read.unreadable.size() == texts->size(), "every stored text is accounted for");
    qsizetype at = 0;
    for (const QString &kept : read.unreadable) {
        while (at < texts->size() && (*texts)[at] != kept)
            ++at;
        fuzz::check(at++ < texts->size(), "kept texts are the stored ones, unchanged and in order");
    }
    return read;
}

// What a save writes: the records, then the kept texts.
QStringList storedTexts(const StoredRecords &read)
{
    QStringList out;
    for (const PlaylistItemPtr &i : read.items)
        out << i->toJsonText();
    return out + read.unreadable;
}

QList<QByteArray> asideCopies(const QString &fileName)
{
    const QFileInfo info(fileName);
    QList<QByteArray> copies;
    for (const QFileInfo &aside : info.dir().entryInfoList({info.fileName() + QStringLiteral(".unreadable-*")})) {
        QFile f(aside.filePath());
        copies << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return copies;
}

QString describe(const QStringList &texts)
{
    QStringList shown;
    for (const QString &t : texts)
        shown << fuzz::show(t);
    return u'[' + shown.join(QStringLiteral(", ")) + u']';
}

QStringList textsOf(const QByteArray &bytes)
{
    QStringList texts;
    for (const QByteArray &part : bytes.split('\xff'))
        texts << QString::fromUtf8(part);
    return texts;
}

bool hasBom(const QStringList &texts)
{
    for (const QString &t : texts)
        if (t.contains(QChar::ByteOrderMark))
            return true;
    return false;
}

void checkEncoding(const QStringList &texts)
{
    // Reported: empty texts at the head of a list were not written, and a
    // U+FEFF after an escape or at the start was lost on reading.
    if (fuzz::skipKnown() && ((texts.size() > 1 && texts.first().isEmpty()) || hasBom(texts)))
        return;
    const QByteArray raw = PreferenceStore::encodeList(texts);
    const auto back = PreferenceStore::decodeList(raw);
    fuzz::check(back && *back == texts, "a list written reads back the same",
                describe(texts) + QStringLiteral("\nstored as ") + QString::fromLatin1(raw.toHex()) +
                    QStringLiteral("\nread ") + (back ? describe(*back) : QStringLiteral("nothing")));
    fuzz::check(!raw.contains('\n') && !raw.contains('\r'), "a stored list is one line");
}

// A line whose quotes stay open or that ends in a backslash runs on into
// the next one.
bool runsOn(const QByteArray &ini)
{
    bool quoted = false;
    for (qsizetype i = 0; i < ini.size(); ++i) {
        const char c = ini[i];
        if (c == '\\' && (i + 1 == ini.size() || ini[i + 1] == '\n' || ini[i + 1] == '\r'))
            return true;
        if (c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if ((c == '\n' || c == '\r') && quoted)
            return true;
    }
    return quoted;
}

void write(const QString &fileName, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    fuzz::check(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size(), "the file is written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    return 0;
}

// Byte 0 picks the case; the rest is:
//   0-3: texts split at 0xFF bytes, written and read back in memory;
//   4-5: one stored value, read as a list of records;
//   6:   the whole preferences file, read, rewritten and read again;
//   7:   texts written by QSettings, read by the store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 8) {
    case 0:
    case 1:
    case 2:
    case 3: checkEncoding(textsOf(rest)); break;
    case 4:
    case 5: {
        const auto read = readRecords(PreferenceStore::decodeList(rest));
        if (read) {
            checkEncoding(storedTexts(*read));
            const auto again =
                readRecords(PreferenceStore::decodeList(PreferenceStore::encodeList(storedTexts(*read))));
            fuzz::check(again && storedTexts(*again) == storedTexts(*read) && again->unreadable == read->unreadable,
                        "a list saved with its kept texts reads the same again");
        }
        break;
    }
    case 6: {
        // Reported: a value that runs on was written back as it was, and
        // took the keys after it on the next save.
        if (fuzz::skipKnown() && runsOn(rest))
            break;
        const QString fileName = nextFileName();
        for (const QString key : {QStringLiteral("favorites"), QStringLiteral("history")}) {
            QDir(QFileInfo(fileName).absolutePath()).removeRecursively(); // each key saved over the same file
            write(fileName, rest);
            std::optional<StoredRecords> read;
            qint64 counter = 0;
            {
                PreferenceStore store(fileName, nullptr);
                read = readRecords(store.stringList(key));
                counter = store.integer(QStringLiteral("msgCount"));
                if (read && read->items.isEmpty() && read->unreadable.isEmpty())
                    continue;
                // An unreadable value is replaced by an empty list, as the program does.
                store.setStringList(key, read ? storedTexts(*read) : QStringList());
                fuzz::check(store.flush(), "the preferences are saved");
            }
            const QList<QByteArray> copies = asideCopies(fileName);
            fuzz::check(copies.size() <= 1, "a file is copied aside once");
            fuzz::check(copies.isEmpty() || copies.first() == rest, "the copy aside is the file as it was");
            fuzz::check(read || !copies.isEmpty(), "a value that could not be read is copied aside before replaced");
            PreferenceStore reopened(fileName, nullptr);
            const auto again = readRecords(reopened.stringList(key));
            const QStringList expected = read ? storedTexts(*read) : QStringList();
            fuzz::check(again && storedTexts(*again) == expected, "a saved list reads back the same",
                        describe(expected) + QStringLiteral("\n----\n") +
                            (again ? describe(storedTexts(*again)) : QStringLiteral("nothing")));
            fuzz::check(reopened.integer(QStringLiteral("msgCount")) == counter, "a key not written keeps its value");
        }
        QDir(QFileInfo(fileName).absolutePath()).removeRecursively();
        break;
    }
    case 7: {
        const QStringList texts = textsOf(rest);
        if (fuzz::skipKnown() && hasBom(texts))
            break;
        const QString fileName = nextFileName();
        {
            QSettings settings(fileName, QSettings::IniFormat);
            settings.setValue(QStringLiteral("favorites"), texts);
            settings.sync();
        }
        PreferenceStore store(fileName, nullptr);
        const auto read = store.stringList(QStringLiteral("favorites"));
        QFile f(fileName);
        f.open(QIODevice::ReadOnly);
        fuzz::check(read && *read == texts, "a list QSettings wrote reads the same",
                    describe(texts) + QStringLiteral("\nfile ") + QString::fromLatin1(f.readAll().toHex()) +
                        QStringLiteral("\nread ") + (read ? describe(*read) : QStringLiteral("nothing")));
        QDir(QFileInfo(fileName).absolutePath()).removeRecursively();
        break;
    }
    }
    return 0;
}
