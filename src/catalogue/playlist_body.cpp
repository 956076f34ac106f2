/*
 * Turns the bytes of a playlist answer into channel records. A UTF-8 body not declared as JSON is
 * decoded and parsed piece by piece through one reused buffer, so its whole text need not exist at
 * once; JSON or another charset is decoded whole and handed to parseM3u. Both ways rank faults
 * alike: malformed bytes first, then an empty body, then a fault of the playlist itself.
 */
#include "playlist_body.h"

#include "base/content_type.h"
#include "catalogue/m3u_parser.h"
#include "models/exact_utf8.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

static bool isJson(const QByteArray &contentType) { return contentType.toLower().contains("application/json"); }

std::optional<QString> decodePlaylistBody(const QByteArray &body, const QByteArray &contentType, QString *error)
{
    std::optional<QString> decoded = decodeBody(body, contentType, QStringConverter::Utf8);
    if (!decoded) {
        *error = QStringLiteral("the body is not valid in its character set");
        return std::nullopt;
    }
    QString text = std::move(*decoded);
    if (isJson(contentType)) {
        // Parses without exceptions: a body that is not JSON despite its header comes back
        // discarded and keeps its text, so a plain M3U list sent under that header still reads.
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

std::optional<PlaylistItems> parsePlaylistBody(const QByteArray &body, const QByteArray &contentType, StringPool *pool,
                                               QString *error, StreamHeadersList *headers, GuideRefs *guide,
                                               qsizetype pieceBytes)
{
    QStringDecoder decoder = bodyDecoder(contentType, QStringConverter::Utf8);
    if (isJson(contentType) || QByteArrayView(decoder.name()) != "UTF-8") {
        const auto text = decodePlaylistBody(body, contentType, error);
        return text ? parseM3u(*text, pool, error, headers, guide) : std::nullopt;
    }
    // The byte count is an upper bound for the characters: UTF-8 never decodes to more UTF-16
    // units than it has bytes.
    M3uReader reader(body.size(), pool, headers, guide);
    QString piece;
    qsizetype decoded = 0;
    bool parsed = true;
    QString parseError;
    for (qsizetype from = 0; from < body.size();) {
        const qsizetype end = m3uPieceEnd(body, from, pieceBytes);
        const QByteArrayView bytes(body.constData() + from, end - from);
        // The buffer only grows, so text of an earlier piece may remain behind the first `chars`
        // characters; only those are read.
        if (piece.size() < decoder.requiredSpace(bytes.size()))
            piece.resize(decoder.requiredSpace(bytes.size()));
        const qsizetype chars = decoder.appendToBuffer(piece.data(), bytes) - piece.constData();
        // Bytes that are not UTF-8 anywhere fail the body before a fault of
        // the playlist itself, as when it is decoded whole.
        if (decoder.hasError()) {
            *error = QStringLiteral("the body is not valid in its character set");
            return std::nullopt;
        }
        decoded += chars;
        // After a fault the reader must not be read again, yet the loop goes on decoding so that
        // malformed bytes in a later piece are still found.
        if (parsed)
            parsed = reader.read(QStringView(piece.constData(), chars), &parseError);
        from = end;
    }
    if (decoded == 0) {
        *error = QStringLiteral("empty body");
        return std::nullopt;
    }
    if (!parsed) {
        *error = parseError;
        return std::nullopt;
    }
    return reader.take();
}
