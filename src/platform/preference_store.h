#pragma once
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <optional>

// The platform's key-value preference store (on Linux an INI file at
// $XDG_CONFIG_HOME/Telvanto/Telvanto.ini). Writes replace a whole value and
// reach the disk within a loop turn; QSettings writes through a temporary
// file and a rename, so an interrupted save leaves the old or the new file.
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    explicit PreferenceStore(QObject *parent = nullptr);

    // Absent key: an empty list. A value that is not a list of texts: nullopt.
    std::optional<QStringList> stringList(const QString &key) const;
    void setStringList(const QString &key, const QStringList &value);

    int integer(const QString &key) const; // missing or unreadable: 0
    void setInteger(const QString &key, int value);

    QString fileName() const { return m_settings.fileName(); }
    void flush(); // writes pending changes now

private:
    void scheduleFlush();

    mutable QSettings m_settings;
    bool m_flushScheduled = false;
};
