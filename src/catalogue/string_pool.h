#pragma once
#include <QHash>
#include <QString>
#include <QStringView>

// Hands out one shared copy of each distinct text. The five playlists repeat
// the same names, logos and links many times over; sharing their texts keeps
// all caches loaded at once cheap.
class StringPool
{
public:
    QString intern(QStringView text)
    {
        if (text.isEmpty())
            return QString();
        auto it = m_strings.constFind(text);
        if (it != m_strings.cend())
            return it.value();
        QString copy = text.toString();
        m_strings.insert(QStringView(copy), copy); // the key views the stored copy's data
        return copy;
    }
    qsizetype size() const { return m_strings.size(); }

private:
    QHash<QStringView, QString> m_strings;
};
