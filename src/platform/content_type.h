#pragma once
#include <QByteArray>
#include <QList>

// The charset parameter of a content-type header ("text/plain; charset=x"),
// without quotes; empty when there is none.
inline QByteArray charsetParameter(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}
