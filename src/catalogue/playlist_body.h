#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Turns the bytes of an answer into text following the content-type header:
// its charset if known (else UTF-8); malformed bytes fail. A body declared as
// JSON that parses as a JSON string is replaced by that string; one that
// parses as anything else is not text.
std::optional<QString> decodePlaylistBody(const QByteArray &body, const QByteArray &contentType, QString *error);
