#pragma once
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The translation table and its lookup: the current locale's language and
// country, then its language alone, then the fallback "en", then the key.
class Languages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Table = QHash<QString, QHash<QString, QString>>;
    static const Table &keys();
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit Languages(QObject *parent) : QObject(parent) {}
    static Languages *create(QQmlEngine *, QJSEngine *);

    // locale: "" for no locale, else "de" or "pt_BR".
    static QString lookup(const QString &key, const QString &locale, const QString &fallback = "en");
    // The program's locale: the device's language code only, canonicalised.
    static QString deviceLocale();

    Q_INVOKABLE QString tr(const QString &key) const { return lookup(key, deviceLocale()); }
};
