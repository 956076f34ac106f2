// A playlist answer: its bytes and content-type header become text, the text
// becomes records. The records must be those a plain reading of the format
// gives, with or without the run's shared text pool.
#include "fuzz_support.h"

#include "catalogue/playlist_loader.h"
#include "playlist/playlist_body.h"
#include "playlist/m3u_parser.h"
#include "playlist/string_pool.h"

#include <QStringList>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// The first byte picks a header from here; past the table, the header is
// the input's first line.
constexpr const char *kContentTypes[] = {
    "",
    "application/x-mpegurl",
    "audio/mpegurl; charset=utf-8",
    "text/plain; charset=\"UTF-16LE\"",
    "text/plain; charset=utf-16be",
    "text/plain; charset=utf-16",
    "text/plain; charset=latin1",
    "text/plain; charset=utf-32",
    "text/plain; charset=no-such-set",
    "application/json",
    "application/json; charset=utf-8",
    "Application/JSON; charset=utf-16le",
};
constexpr int kTableSize = int(std::size(kContentTypes));

struct Record
{
    QString duration, name, logo, groupTitle, link;
    bool operator==(const Record &) const = default;
};

// The attribute's value as the loader reads it: the first occurrence whose
// value is not empty, up to the next quotation mark.
QStringView attribute(QStringView line, QStringView prefix)
{
    for (qsizetype from = 0;;) {
        const qsizetype at = line.indexOf(prefix, from);
        if (at < 0)
            return {};
        const qsizetype start = at + prefix.size();
        const qsizetype close = line.indexOf(u'"', start);
        if (close < 0)
            return {};
        if (close > start)
            return line.sliced(start, close - start);
        from = at + 1;
    }
}

// The format read the plain way: split into lines first, then read them.
std::optional<QList<Record>> referenceRead(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    if (normal.endsWith(u'\n'))
        lines.removeLast(); // the terminator of the last line starts no line
    QList<Record> out;
    std::optional<Record> pending;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            if (line.size() < 8)
                return std::nullopt;
            if (pending)
                out << *pending;
            // The entry's text follows its eighth character, which may be a surrogate pair.
            const QStringView entry = QStringView(line).sliced(line.at(7).isHighSurrogate() && line.size() > 8 ? 9 : 8);
            const qsizetype comma = entry.indexOf(u',');
            const QStringView rest = comma < 0 ? entry : entry.sliced(comma + 1);
            Record r;
            r.duration = entry.first(entry.indexOf(u' ') < 0 ? entry.size() : entry.indexOf(u' ')).toString();
            r.name = rest.sliced(rest.lastIndexOf(u',') + 1).trimmed().toString();
            r.logo = attribute(line, u"tvg-logo=\"").toString();
            r.groupTitle = attribute(line, u"group-title=\"").toString();
            pending = r;
        } else if (pending && !line.isEmpty() && !line.startsWith(u'#')) {
            pending->link = line;
        }
    }
    if (pending)
        out << *pending;
    return out;
}

QList<Record> records(const PlaylistItems &items)
{
    QList<Record> out;
    for (const PlaylistItemPtr &i : items)
        out << Record{i->duration(), i->name(), i->logo(), i->groupTitle(), i->link()};
    return out;
}

QString describe(const QList<Record> &rs)
{
    QString s;
    for (const Record &r : rs)
        s += QStringLiteral("  [%1 | %2 | %3 | %4 | %5]\n")
                 .arg(fuzz::show(r.duration), fuzz::show(r.name), fuzz::show(r.logo), fuzz::show(r.groupTitle),
                      fuzz::show(r.link));
    return s;
}

// The pool lives as long as the program's: across playlists. Renewed now
// and then so the run's memory stays flat.
StringPool &pool()
{
    static std::unique_ptr<StringPool> p;
    static unsigned uses = 0;
    if (!p || ++uses % 4096 == 0)
        p = std::make_unique<StringPool>();
    return *p;
}

void checkRecords(const QString &text)
{
    QString error;
    const auto pooled = parseM3u(text, &pool(), &error);
    const auto own = parseM3u(text);
    const auto expected = referenceRead(text);
    fuzz::check(pooled.has_value() == expected.has_value() && own.has_value() == expected.has_value(),
                "the text is read (or refused) as the format says", fuzz::show(text));
    if (!expected) {
        fuzz::check(!error.isEmpty(), "a refused playlist says why");
        return;
    }
    const QList<Record> got = records(*pooled);
    fuzz::check(
        got == *expected, "records read are those of the format",
        QStringLiteral("text %1\nread:\n%2expected:\n%3").arg(fuzz::show(text), describe(got), describe(*expected)));
    fuzz::check(records(*own) == got, "records are the same with and without the shared pool");

    // Looking for the HTTP headers entries ask for changes no record, and
    // names only addresses that records hold, each with a header.
    StreamHeadersList headers;
    const auto withHeaders = parseM3u(text, nullptr, nullptr, &headers);
    fuzz::check(withHeaders && records(*withHeaders) == got, "records are the same when headers are read");
    for (const StreamHeadersEntry &e : headers) {
        fuzz::check(!e.headers.isEmpty() && !e.link.isEmpty(), "a headers entry has an address and a header");
        fuzz::check(std::any_of(got.begin(), got.end(), [&](const Record &r) { return r.link == e.link; }),
                    "a headers entry's address is a record's", fuzz::show(text));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray contentType;
    QByteArray body;
    const int pick = data[0];
    if (pick < kTableSize) {
        contentType = kContentTypes[pick];
        body = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        const qsizetype nl = rest.indexOf('\n');
        contentType = nl < 0 ? rest : rest.first(nl);
        body = nl < 0 ? QByteArray() : rest.sliced(nl + 1);
    }

    QString error;
    const std::optional<QString> text = decodePlaylistBody(body, contentType, &error);
    fuzz::check(text.has_value() != !error.isEmpty(), "a failed decoding says why, a good one does not");
    if (text) {
        fuzz::check(!text->isEmpty(), "decoded text is not empty");
        if (!fuzz::skipKnown() || !contentType.toLower().contains("utf-16"))
            fuzz::check(fuzz::isValidUtf16(*text), "decoded text is valid UTF-16", fuzz::show(*text));
    }

    // Declared JSON: the same bytes read as plain text first, then a JSON
    // string in that text stands for the playlist.
    if (contentType.toLower().contains("application/json")) {
        QString plainError;
        const QByteArray plainType = contentType.toLower().replace("application/json", "text/plain");
        const std::optional<QString> plain = decodePlaylistBody(body, plainType, &plainError);
        const auto value = plain ? nlohmann::json::parse(plain->toStdString(), nullptr, false) : nlohmann::json();
        if (!plain) {
            fuzz::check(!text, "JSON is decoded in its charset first");
        } else if (value.is_discarded()) {
            fuzz::check(text == plain, "a JSON body that does not parse is the text itself");
        } else if (!value.is_string()) {
            fuzz::check(!text, "a JSON body that is not a string is refused");
        } else {
            // The string, exactly, less a leading byte-order mark (as for a
            // body sent as bytes).
            std::string s = value.get<std::string>();
            if (s.rfind("\xEF\xBB\xBF", 0) == 0)
                s.erase(0, 3);
            if (s.empty())
                fuzz::check(!text, "an empty JSON string is an empty body");
            else
                fuzz::check(text && text->toStdString() == s, "a JSON string body is its string, exactly",
                            text ? fuzz::show(*text) : QString());
        }
    }

    if (text)
        checkRecords(*text);

    // Read as bytes, the body gives what its decoded text gives: the same
    // records or the same error.
    const auto whole = text ? parseM3u(*text, nullptr, &error) : std::nullopt;
    QString bytesError;
    const auto bytes = parsePlaylistBody(body, contentType, &pool(), &bytesError);
    fuzz::check(bytes.has_value() == whole.has_value() && bytesError == (whole ? QString() : error),
                "a body read as bytes is read (or refused) as its text", fuzz::show(QString::fromLatin1(body)));
    if (bytes && whole)
        fuzz::check(records(*bytes) == records(*whole), "a body read as bytes has its text's records",
                    fuzz::show(QString::fromLatin1(body)));
    return 0;
}
