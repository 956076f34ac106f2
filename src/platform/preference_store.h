#pragma once
#include "platform/ini_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <optional>

// The platform's key-value preference store: on Linux the INI file
// $XDG_CONFIG_HOME/Telvanto/Telvanto.ini, in the form QSettings writes.
//
// The file is read and written here rather than through QSettings: its INI
// reader turns "@Variant(...)" values into QDataStream reads, where a count
// taken from the file can ask for gigabytes. Values here are only ever texts,
// so nothing read can take more memory than the file itself.
//
// Saves replace the file atomically (a temporary file renamed over it), so a
// save cut short leaves the old or the new file. A save that fails is logged;
// the changed values stay pending and the next save writes them again.
//
// A save never silently loses what it could not read. When the file is not
// UTF-8 text, holds a line the rewrite would drop (no key, section or blank;
// a comment; a key under a section without a name; a key given twice), or
// when a save replaces a value that was read and found of the wrong form, the
// file is first copied beside itself as "<name>.unreadable-<date>-<time>"
// (a file that cannot be opened is renamed so). If that fails, nothing is
// saved. A file that does not exist is no loss.
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    explicit PreferenceStore(QObject *parent = nullptr);
    PreferenceStore(const QString &fileName, QObject *parent);
    ~PreferenceStore() override; // writes what is still pending

    // Absent key: an empty list. A value that is not a list of texts: nullopt
    // (and a save that replaces it copies the file aside first).
    std::optional<QStringList> stringList(const QString &key) const;
    void setStringList(const QString &key, const QStringList &value);

    qint64 integer(const QString &key) const; // missing or unreadable: 0 (unreadable: as above)
    void setInteger(const QString &key, qint64 value);

    QString fileName() const { return m_fileName; }
    bool flush(); // writes pending changes now; false when the file could not be written

    static QString defaultFileName();
    // The name the file is copied to before an unreadable one is replaced.
    static QString asideFileName(const QString &fileName, const QDateTime &when);

    // The stored forms, exposed for tests and tools.
    static QByteArray encodeList(const QStringList &texts);
    static std::optional<QStringList> decodeList(QByteArrayView raw);

private:
    using Entries = IniCodec::Entries;
    // The file as read: its entries, and why a rewrite would lose some of it ("" when it would not).
    struct FileRead
    {
        Entries entries;
        QByteArray bytes;
        QString loss;
        bool opened = false;
    };
    static FileRead readFile(const QString &fileName);
    const QByteArray *raw(const QString &key) const;
    void setRaw(const QString &key, const QByteArray &value);
    void noteUnreadable(const QString &key, const QByteArray &value) const;
    QString lossOnSave(const FileRead &current) const;
    bool keepAside(const FileRead &current, const QString &loss);
    void scheduleFlush();

    QString m_fileName;
    Entries m_entries;
    QSet<QString> m_pending; // keys changed since the last successful save
    // Values read and found of the wrong form, by key: replacing one loses it.
    mutable QHash<QString, QByteArray> m_unreadable;
    QByteArray m_keptAside; // the bytes last copied aside, so they are copied once
    bool m_flushScheduled = false;
};
