/*
 * Finds display text in a built-in table keyed by locale entry and then by text key. The lookup
 * works on its arguments and the constant table alone, while deviceLocale() supplies the locale
 * that tr() passes in. QML gets one shared object from create().
 */
#include "languages.h"

#include <QJSEngine>

const Languages::Table &Languages::keys()
{
    static const Table table = {
        {QStringLiteral("en"),
         {{QStringLiteral("app_name"), QStringLiteral("Telvanto")},
          {QStringLiteral("search_by"), QStringLiteral("Search")}}},
    };
    return table;
}

Languages *Languages::create(QQmlEngine *, QJSEngine *)
{
    static Languages *l = new Languages(nullptr);
    // A singleton from create() would otherwise belong to the engine, which would delete the
    // object the static pointer still holds.
    QJSEngine::setObjectOwnership(l, QJSEngine::CppOwnership);
    return l;
}

QString Languages::deviceLocale()
{
    // QLocale maps deprecated codes (iw, in, ji) to their current ones.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    return QLocale::languageToCode(system.language());
}

static bool find(const Languages::Table &table, const QString &entry, const QString &key, QString *out)
{
    auto it = table.constFind(entry);
    if (it == table.cend() || !it->contains(key))
        return false;
    *out = it->value(key);
    return true;
}

QString Languages::lookup(const QString &key, const QString &locale, const QString &fallback)
{
    if (locale.isEmpty())
        return key;
    const Table &table = keys();
    QString text;
    if (locale.contains(u'_') && find(table, locale, key, &text))
        return text;
    const QString language = locale.section(u'_', 0, 0);
    // Entries are compared by language part, so "pt_PT" can be served by a "pt" or "pt_BR" entry.
    // QHash order is unspecified when several match.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.key().section(u'_', 0, 0) == language && it->contains(key))
            return it->value(key);
    if (fallback.contains(u'_') && find(table, fallback, key, &text))
        return text;
    if (find(table, fallback.section(u'_', 0, 0), key, &text))
        return text;
    return key;
}
