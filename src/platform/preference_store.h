#pragma once
#include <QByteArray>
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
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    explicit PreferenceStore(QObject *parent = nullptr);
    PreferenceStore(const QString &fileName, QObject *parent);
    ~PreferenceStore() override; // writes what is still pending

    // Absent key: an empty list. A value that is not a list of texts: nullopt.
    std::optional<QStringList> stringList(const QString &key) const;
    void setStringList(const QString &key, const QStringList &value);

    qint64 integer(const QString &key) const; // missing or unreadable: 0
    void setInteger(const QString &key, qint64 value);

    QString fileName() const { return m_fileName; }
    bool flush(); // writes pending changes now; false when the file could not be written

    static QString defaultFileName();

    // The stored forms, exposed for tests and tools.
    static QByteArray encodeList(const QStringList &texts);
    static std::optional<QStringList> decodeList(QByteArrayView raw);

private:
    using Entries = QList<QPair<QString, QByteArray>>; // "section/key" or "key", raw value, in file order
    static Entries parse(QByteArrayView data);
    static QByteArray serialise(const Entries &entries);
    static Entries readFile(const QString &fileName);
    const QByteArray *raw(const QString &key) const;
    void setRaw(const QString &key, const QByteArray &value);
    void scheduleFlush();

    QString m_fileName;
    Entries m_entries;
    QSet<QString> m_pending; // keys changed since the last successful save
    bool m_flushScheduled = false;
};
