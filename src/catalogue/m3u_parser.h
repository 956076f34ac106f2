#pragma once
#include "catalogue/guide_refs.h"
#include "catalogue/stream_options.h"
#include "models/playlist_item.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

class StringPool;

// Turns the text of an M3U playlist into channel records, in the order of
// their entry lines. Fails (nullopt) on an entry line shorter than eight
// characters; nothing parsed before the fault is returned. With `headers`,
// also collects the HTTP headers entries ask for (stream_options.h), in
// playlist order, one per address that names any. With `guide`, also the
// header's guide addresses and the entries' guide channel ids (guide_refs.h).
std::optional<PlaylistItems> parseM3u(QStringView text, StringPool *pool = nullptr, QString *error = nullptr,
                                      StreamHeadersList *headers = nullptr, GuideRefs *guide = nullptr);

// Reads a playlist handed over in pieces, with the result parseM3u gives
// for their concatenation, so that a large answer need not be decoded whole.
// Each piece but the last must end just before an entry line: no entry
// spans two pieces (m3uPieceEnd finds such places).
class M3uReader
{
public:
    explicit M3uReader(qsizetype expectedChars, StringPool *pool = nullptr, StreamHeadersList *headers = nullptr,
                       GuideRefs *guide = nullptr);
    // False on a fault (see parseM3u), with `error` set; read no further then.
    bool read(QStringView piece, QString *error = nullptr);
    PlaylistItems take() { return std::move(m_result); }

private:
    PlaylistItems m_result;
    StringPool *m_pool;
    StreamHeadersList *m_headers;
    GuideRefs *m_guide;
    bool m_entrySeen = false;
};

// Where a piece of the playlist `text` (UTF-8 or another charset that
// keeps ASCII as it is) that starts at `from` may end once it holds at least
// `size` bytes: before the next entry line, or at the end of the text.
qsizetype m3uPieceEnd(QByteArrayView text, qsizetype from, qsizetype size);
