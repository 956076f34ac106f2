#include "playlist_body.h"

#include "base/content_type.h"
#include "models/exact_utf8.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

std::optional<QString> decodePlaylistBody(const QByteArray &body, const QByteArray &contentType, QString *error)
{
    std::optional<QString> decoded = decodeBody(body, contentType, QStringConverter::Utf8);
    if (!decoded) {
        *error = QStringLiteral("the body is not valid in its character set");
        return std::nullopt;
    }
    QString text = std::move(*decoded);
    if (contentType.toLower().contains("application/json")) {
        const auto value = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (!value.is_discarded()) {
            if (!value.is_string()) {
                *error = QStringLiteral("the JSON body is not text");
                return std::nullopt;
            }
            text = exactFromUtf8(value.get_ref<const std::string &>());
            if (text.startsWith(QChar::ByteOrderMark))
                text.remove(0, 1); // as for a body sent as bytes: a byte-order mark is no content
        }
    }
    if (text.isEmpty()) {
        *error = QStringLiteral("empty body");
        return std::nullopt;
    }
    return text;
}
