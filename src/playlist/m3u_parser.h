#pragma once
#include "playlist/guide_refs.h"
#include "playlist/stream_options.h"
#include "models/playlist_item.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

class StringPool;

// Turns the text of an M3U playlist, given as UTF-8, into channel records,
// in the order of their entry lines. Fails (nullopt) on an entry line
// shorter than eight characters, and on bytes that are not UTF-8 anywhere
// in the text, which are the fault told when there are both; nothing parsed
// before a fault is returned. With `headers`, also collects the HTTP headers
// entries ask for (stream_options.h), in playlist order, one per address
// that names any. With `guide`, also the header's guide addresses, the
// entries' guide channel ids, names and shifts, and their archives
// (guide_refs.h, catchup.h). The bytes are read as they
// are: the text is never decoded whole, only the fields kept.
// The records kept from one playlist, which keeps the memory of one within
// a few hundred megabytes; the entries after them are not read (the largest
// real playlist has about 100,000).
inline constexpr qsizetype kMaxRecords = 2'000'000;

std::optional<PlaylistItems> parseM3uUtf8(QByteArrayView utf8, StringPool *pool = nullptr, QString *error = nullptr,
                                          StreamHeadersList *headers = nullptr, GuideRefs *guide = nullptr);

// The fault told for bytes that are not valid in the body's character set.
inline QString malformedBodyError() { return QStringLiteral("the body is not valid in its character set"); }

// The same for a text already decoded.
std::optional<PlaylistItems> parseM3u(QStringView text, StringPool *pool = nullptr, QString *error = nullptr,
                                      StreamHeadersList *headers = nullptr, GuideRefs *guide = nullptr);
