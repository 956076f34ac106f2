#include "preference_store.h"

#include <QTimer>

PreferenceStore::PreferenceStore(QObject *parent)
    : QObject(parent),
      m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Telvanto"),
                 QStringLiteral("Telvanto"))
{
}

std::optional<QStringList> PreferenceStore::stringList(const QString &key) const
{
    const QVariant v = m_settings.value(key);
    if (!v.isValid())
        return QStringList();
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return v.toStringList();
    case QMetaType::QString:
        return QStringList{v.toString()}; // the INI form of a one-element list
    case QMetaType::QVariantList: {
        QStringList out;
        for (const QVariant &e : v.toList()) {
            if (e.typeId() != QMetaType::QString)
                return std::nullopt;
            out << e.toString();
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    m_settings.setValue(key, value);
    scheduleFlush();
}

int PreferenceStore::integer(const QString &key) const
{
    bool ok = false;
    const int v = m_settings.value(key).toInt(&ok);
    return ok ? v : 0;
}

void PreferenceStore::setInteger(const QString &key, int value)
{
    m_settings.setValue(key, value);
    scheduleFlush();
}

void PreferenceStore::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &PreferenceStore::flush);
}

void PreferenceStore::flush()
{
    m_flushScheduled = false;
    m_settings.sync();
}
