#pragma once
#include "playlist/guide_refs.h"
#include "playlist/stream_options.h"
#include "models/playlist_item.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Turns the bytes of an answer into text following the content-type header:
// its charset if known (else UTF-8); malformed bytes fail. A body declared as
// JSON that parses as a JSON string is replaced by that string; one that
// parses as anything else is not text.
std::optional<QString> decodePlaylistBody(const QByteArray &body, const QByteArray &contentType, QString *error);

class StringPool;

// A playlist answer's records: decodePlaylistBody, then parseM3u, with the
// same result and error. A UTF-8 body, the usual one, is checked and read as
// it is rather than decoded into a text twice its size.
std::optional<PlaylistItems> parsePlaylistBody(const QByteArray &body, const QByteArray &contentType, StringPool *pool,
                                               QString *error, StreamHeadersList *headers = nullptr,
                                               GuideRefs *guide = nullptr);
