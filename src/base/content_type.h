#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include "base/memory_release.h"

#include <optional>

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

// Qt's UTF-16 and UTF-32 decoders let an unpaired surrogate through without
// reporting an error; such text is as malformed as a broken UTF-8 sequence.
inline bool hasUnpairedSurrogate(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        if (c >= 0xDC00 || i + 1 == n || !QChar::isLowSurrogate(text[i + 1].unicode()))
            return true;
        ++i;
    }
    return false;
}

// The decoder for an answer's body: the charset its content-type names, or
// `fallback` when it names none or one Qt does not know. A body is decoded
// in one call, so a character cut off at its end is an error, not bytes
// kept for a next call that never comes.
inline QStringDecoder bodyDecoder(const QByteArray &contentType, QStringConverter::Encoding fallback)
{
    const QByteArray charset = charsetParameter(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.constData(), QStringConverter::Flag::Stateless);
        if (named.isValid())
            return named;
    }
    return QStringDecoder(fallback, QStringConverter::Flag::Stateless);
}

// Decodes an answer's body with that decoder. Nothing when the bytes are not
// valid in its charset.
inline std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType,
                                         QStringConverter::Encoding fallback)
{
    QStringDecoder decoder = bodyDecoder(contentType, fallback);
    // As QStringDecoder::decode does, into a buffer whose pages a large body
    // gets present in one call rather than a fault each (memory_release.h).
    QString text(decoder.requiredSpace(body.size()), Qt::Uninitialized);
    if (body.size() >= 256 * 1024)
        preparePages(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.truncate(decoder.appendToBuffer(text.data(), body) - text.constData());
    if (decoder.hasError())
        return std::nullopt;
    // UTF-8 and Latin-1 cannot produce a lone surrogate; skip the scan there.
    const QByteArrayView name(decoder.name());
    const bool mayHaveSurrogates = name != "UTF-8" && name != "ISO-8859-1";
    if (mayHaveSurrogates && hasUnpairedSurrogate(text))
        return std::nullopt;
    return text;
}
