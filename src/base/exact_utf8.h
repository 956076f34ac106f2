#pragma once
#include <QString>
#include <QStringDecoder>

#include <string_view>

// QString::fromUtf8 and fromStdString drop a leading U+FEFF as a byte-order
// mark. Text read back from JSON must come back exactly as it was written,
// so a name that begins with U+FEFF keeps it.
inline QString exactFromUtf8(std::string_view utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}
