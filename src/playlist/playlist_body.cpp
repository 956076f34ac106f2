#include "playlist_body.h"

#include "base/content_type.h"
#include "playlist/m3u_parser.h"
#include "models/bounded_json.h"
#include "base/exact_utf8.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

static bool isJson(const QByteArray &contentType) { return contentType.toLower().contains("application/json"); }

std::optional<QString> decodePlaylistBody(const QByteArray &body, const QByteArray &contentType, QString *error)
{
    std::optional<QString> decoded = decodeBody(body, contentType, QStringConverter::Utf8);
    if (!decoded) {
        *error = malformedBodyError();
        return std::nullopt;
    }
    QString text = std::move(*decoded);
    if (isJson(contentType)) {
        // A playlist sent as JSON is one string; nesting is bounded as for the backend's answers.
        const auto value = BoundedJson::parse(text.toStdString());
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

std::optional<PlaylistItems> parsePlaylistBody(const QByteArray &body, const QByteArray &contentType, StringPool *pool,
                                               QString *error, StreamHeadersList *headers, GuideRefs *guide)
{
    QStringDecoder decoder = bodyDecoder(contentType, QStringConverter::Utf8);
    if (isJson(contentType) || QByteArrayView(decoder.name()) != "UTF-8") {
        const auto text = decodePlaylistBody(body, contentType, error);
        return text ? parseM3u(*text, pool, error, headers, guide) : std::nullopt;
    }
    QByteArrayView text(body);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3); // the byte-order mark, which the decoder skips too
    if (text.isEmpty()) {
        *error = QStringLiteral("empty body");
        return std::nullopt;
    }
    return parseM3uUtf8(text, pool, error, headers, guide); // which checks the bytes as it reads
}
