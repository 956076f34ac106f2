/*
 * Turns a channel's live address and a programme's times into the address that plays that
 * programme from the server's archive, and tells whether the programme is recent enough to be kept
 * there. A spec (mode and days) comes from playlist words or from an Xtream stream's info, and its
 * mode picks the builder that rewrites or extends the live address. Builders return an empty
 * optional when an address does not have the form they know; the public functions turn that into a
 * refusal with a reason. A finished address passes StreamAddressPolicy before it is handed out.
 * Times stay in milliseconds since the epoch and are cut to seconds or minutes only when written.
 * The registry's map from link to spec is the one lasting state.
 */
#include "catchup.h"

#include "stream_options.h"
#include "utf8_text.h"

#include <QDateTime>
#include <algorithm>
#include <optional>

namespace {

// 64 bits wide so that days times this cannot overflow: 25 days are already 2,160,000,000 ms, more
// than a 32-bit int holds.
constexpr qint64 kDayMs = 24 * 3600 * 1000;

// A refusal has an empty address and a reason; a success has the address and an empty reason.
CatchupLink refuse(const QString &why) { return {QString(), why}; }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// ASCII digits only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The scheme of an address ("http" of "http://..."), lower case; empty when
// it starts with none (RFC 3986: a letter, then letters, digits, + - .).
QString schemeOf(QStringView address)
{
    qsizetype end = 0;
    while (end < address.size() &&
           (isAsciiLetter(address[end]) || (end > 0 && (isDigit(address[end]) || address[end] == u'+' ||
                                                        address[end] == u'-' || address[end] == u'.'))))
        ++end;
    // Without a ':' right after the run there is no scheme. So "?utc=1" and "/archive/a:b" give an
    // empty result, and address() takes such a template as a continuation of the stream's address.
    if (end == 0 || end == address.size() || address[end] != u':')
        return {};
    return address.first(end).toString().toLower();
}

// http and https count as one protocol, so an http stream may have its archive on https; an rtsp
// stream with an http archive does not match.
bool sameProtocol(const QString &a, const QString &b)
{
    const auto web = [](const QString &s) { return s == QLatin1String("http") || s == QLatin1String("https"); };
    return a == b || (web(a) && web(b));
}

// An address cut where its path starts, where its query starts, and the rest.
struct AddressParts
{
    QStringView origin; // scheme://authority
    QStringView path;   // from the '/' after the authority; may be empty
    QStringView query;  // from '?' or '#' to the end; may be empty
};

std::optional<AddressParts> partsOf(QStringView address)
{
    const qsizetype slashes = address.indexOf(QLatin1String("://"));
    if (slashes <= 0)
        return std::nullopt;
    qsizetype pathStart = slashes + 3;
    while (pathStart < address.size() && address[pathStart] != u'/' && address[pathStart] != u'?' &&
           address[pathStart] != u'#')
        ++pathStart;
    qsizetype queryStart = pathStart;
    while (queryStart < address.size() && address[queryStart] != u'?' && address[queryStart] != u'#')
        ++queryStart;
    return AddressParts{address.first(pathStart), address.sliced(pathStart, queryStart - pathStart),
                        address.sliced(queryStart)};
}

// An invalid zone is read as UTC, so that the date and time parts taken from the result are still
// usable.
QDateTime inZone(qint64 ms, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone.isValid() ? zone : QTimeZone::utc());
}

// `width` is a minimum: shorter numbers get leading zeros, longer ones are not cut. That is why a
// two-digit year must be reduced modulo 100 before it comes here.
QString padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// The letters Y m d H M S of `format` replaced by the parts of `when`.
QString letterFormat(QStringView format, const QDateTime &when)
{
    QString out;
    // Each letter is replaced on its own, with no way to escape one: "Y-m-d" gives "2024-03-05",
    // but an 'H' or 'd' meant as plain text would be replaced too.
    for (QChar c : format) {
        switch (c.unicode()) {
        case u'Y': out += padded(when.date().year(), 4); break;
        case u'm': out += padded(when.date().month(), 2); break;
        case u'd': out += padded(when.date().day(), 2); break;
        case u'H': out += padded(when.time().hour(), 2); break;
        case u'M': out += padded(when.time().minute(), 2); break;
        case u'S': out += padded(when.time().second(), 2); break;
        default: out += c;
        }
    }
    return out;
}

// yyyy yy MM M dd d HH H mm m ss s in `format` replaced by the parts of
// `when`; every other character, and other runs of those letters, kept.
QString patternFormat(QStringView format, const QDateTime &when)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // Equal letters are taken as one run, because its length chooses the form: for 5 March "M"
        // gives "3", "MM" gives "03", and "MMM" is kept as it stands.
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        // Stays -1 for characters that are not pattern letters and for a run of y that is neither
        // 2 nor 4 long; the test below then copies the run unchanged.
        int value = -1;
        switch (c.unicode()) {
        case u'y':
            if (run == 4 || run == 2)
                value = run == 4 ? when.date().year() : when.date().year() % 100;
            break;
        case u'M': value = when.date().month(); break;
        case u'd': value = when.date().day(); break;
        case u'H': value = when.time().hour(); break;
        case u'm': value = when.time().minute(); break;
        case u's': value = when.time().second(); break;
        default: break;
        }
        if (value < 0 || run > 4 || (c != u'y' && run > 2))
            out += format.sliced(i, run);
        else
            out += padded(value, run == 1 ? 1 : int(run));
        i += run;
    }
    return out;
}

// A positive whole number, for {duration:N} and {offset:N}.
std::optional<qint64> divisor(QStringView text)
{
    // Nine digits at most keep the sum far from overflow, and zero is refused at the end, so the
    // caller can divide by the result without a check.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

// What a placeholder's name stands for, in milliseconds since the epoch.
std::optional<qint64> instant(QStringView name, const CatchupTimes &t)
{
    // Names are compared whole and with case, so "utc" does not match "utcend", and "UTC" is
    // unknown.
    static const QLatin1String starts[] = {QLatin1String("utc"), QLatin1String("start")};
    static const QLatin1String stops[] = {QLatin1String("utcend"), QLatin1String("end")};
    static const QLatin1String nows[] = {QLatin1String("lutc"), QLatin1String("now"), QLatin1String("timestamp")};
    const auto in = [&](const auto &names) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    if (in(starts))
        return t.startMs;
    if (in(stops))
        return t.stopMs;
    if (in(nows))
        return t.nowMs;
    return std::nullopt;
}

// The text that stands for the placeholder `inner` (the text between the
// braces); nothing for a placeholder not known.
std::optional<QString> replacement(QStringView inner, const CatchupTimes &t, const QTimeZone &zone)
{
    const auto seconds = [](qint64 ms) { return QString::number(ms / 1000); };
    // The two prefixed forms are tested before the search for a colon, since their pattern may
    // hold one: "(b)HH:mm" would otherwise be split into a name and an argument.
    if (inner.startsWith(QLatin1String("(b)")))
        return patternFormat(inner.sliced(3), inZone(t.startMs, zone));
    if (inner.startsWith(QLatin1String("(e)")))
        return patternFormat(inner.sliced(3), inZone(t.stopMs, zone));
    // A single letter stands for that part of the programme's start, never its end.
    if (inner.size() == 1) {
        static const QLatin1String letters("YmdHMS");
        if (letters.contains(inner[0]))
            return letterFormat(inner, inZone(t.startMs, zone));
        return std::nullopt;
    }
    const qsizetype colon = inner.indexOf(u':');
    const QStringView name = colon < 0 ? inner : inner.first(colon);
    const qint64 durationMs = t.stopMs - t.startMs;
    const qint64 offsetMs = t.nowMs - t.startMs;
    if (colon < 0) {
        if (const auto at = instant(name, t))
            return seconds(*at);
        if (name == QLatin1String("duration"))
            return seconds(durationMs);
        if (name == QLatin1String("offset"))
            return seconds(offsetMs);
        return std::nullopt;
    }
    const QStringView argument = inner.sliced(colon + 1);
    if (name == QLatin1String("duration") || name == QLatin1String("offset")) {
        const auto n = divisor(argument);
        if (!n)
            return std::nullopt;
        // Both divisions drop the remainder: a programme of 5,430 seconds with {duration:60} gives
        // 90.
        return QString::number((name == QLatin1String("duration") ? durationMs : offsetMs) / 1000 / *n);
    }
    // With an argument the instant is written by letters in `zone`, so "utc:H-M" gives something
    // like "20-15". An empty argument, as in {utc:}, makes the placeholder unknown, and expand()
    // leaves it in the text.
    if (const auto at = instant(name, t); at && !argument.isEmpty())
        return letterFormat(argument, inZone(*at, zone));
    return std::nullopt;
}

// The stream's address made into a Flussonic server's archive address:
// .../NAME.m3u8 → .../NAME-<start>-<duration>.m3u8 and .../mpegts (or a
// .ts file) → .../timeshift_abs-<start>.ts; the query stays.
std::optional<QString> flussonicAddress(QStringView address, const CatchupTimes &t)
{
    const auto parts = partsOf(address);
    if (!parts)
        return std::nullopt;
    const qsizetype slash = parts->path.lastIndexOf(u'/');
    // Refuses a path with no '/' and one whose only '/' is the first character: "/index.m3u8"
    // names no folder.
    if (slash <= 0) // the stream's name is the folder before the file
        return std::nullopt;
    const QStringView folder = parts->path.first(slash + 1);
    const QStringView file = parts->path.sliced(slash + 1);
    const QString start = QString::number(t.startMs / 1000);
    QString archiveFile;
    // For a start at 1000 s and a stop at 4600 s, "/ch/index.m3u8" becomes
    // "/ch/index-1000-3600.m3u8". The size test turns away a file that is only the extension.
    if (file.endsWith(QLatin1String(".m3u8")) && file.size() > 5)
        archiveFile = file.chopped(5).toString() + u'-' + start + u'-' +
                      QString::number((t.stopMs - t.startMs) / 1000) + QLatin1String(".m3u8");
    else if (file == QLatin1String("mpegts") || file.endsWith(QLatin1String(".ts")))
        archiveFile = QLatin1String("timeshift_abs-") + start + QLatin1String(".ts");
    else
        return std::nullopt;
    QString out = parts->origin.toString();
    out += folder;
    out += archiveFile;
    out += parts->query;
    return out;
}

// Wall-clock time without an offset, so the zone must be the one the server reads it in: noon UTC
// is written as 14-00 for a server two hours ahead. Seconds are dropped.
QString xtreamTime(qint64 ms, const QTimeZone &zone)
{
    return inZone(ms, zone).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

// Whole minutes, a started one counted.
qint64 minutesOf(qint64 ms) { return (ms + 59'999) / 60'000; }

// A provider panel's live address (<server>/live/<user>/<password>/<id>.<ext>,
// or without "live/" and the extension) made into its timeshift address.
std::optional<QString> xtreamAddressFromLink(QStringView address, const CatchupTimes &t, const QTimeZone &zone)
{
    const auto parts = partsOf(address);
    if (!parts)
        return std::nullopt;
    // Read from the end, because a panel may sit below a folder: "/tv/live/u/p/12.ts" yields the
    // id, the password and the user, then "live" is dropped and "tv" is put back in front of
    // "timeshift". Three segments are the least that can hold id, password and user.
    QList<QStringView> segments = parts->path.split(u'/', Qt::SkipEmptyParts);
    if (segments.size() < 3)
        return std::nullopt;
    QStringView idPart = segments.takeLast();
    QStringView extension;
    if (const qsizetype dot = idPart.indexOf(u'.'); dot >= 0) {
        extension = idPart.sliced(dot + 1);
        idPart = idPart.first(dot);
    }
    if (idPart.isEmpty() || !std::all_of(idPart.begin(), idPart.end(), isDigit))
        return std::nullopt;
    const QStringView password = segments.takeLast();
    const QStringView user = segments.takeLast();
    // Tested only after the user has been taken off, so a user who is called "live" is not
    // mistaken for the folder.
    if (!segments.isEmpty() && segments.last() == QLatin1String("live"))
        segments.removeLast();
    QString out = parts->origin.toString();
    for (QStringView s : segments)
        out += u'/' + s.toString();
    out += QLatin1String("/timeshift/");
    out += user;
    out += u'/';
    out += password;
    out += u'/' + QString::number(minutesOf(t.stopMs - t.startMs)) + u'/' + xtreamTime(t.startMs, zone) + u'/';
    out += idPart;
    // Any extension other than m3u8, or none, asks for .ts.
    out += extension == QLatin1String("m3u8") ? QLatin1String(".m3u8") : QLatin1String(".ts");
    out += parts->query;
    return out;
}

QString appendedQuery(QStringView address, const CatchupTimes &t)
{
    const QString added = QLatin1String("utc=") + QString::number(t.startMs / 1000) + QLatin1String("&lutc=") +
                          QString::number(t.nowMs / 1000);
    const qsizetype hash = address.indexOf(u'#');
    const QStringView before = hash < 0 ? address : address.first(hash);
    const QStringView fragment = hash < 0 ? QStringView() : address.sliced(hash);
    QString out = before.toString();
    out += before.contains(u'?') ? u'&' : u'?';
    out += added;
    out += fragment;
    return out;
}

} // namespace

namespace Catchup {

CatchupMode modeFromText(QByteArrayView text)
{
    const QByteArray word = Utf8Text::trimmed(text).toByteArray().toLower();
    if (word == "default")
        return CatchupMode::Default;
    if (word == "append")
        return CatchupMode::Append;
    if (word == "shift" || word == "timeshift")
        return CatchupMode::Shift;
    if (word == "flussonic" || word == "flussonic-hls" || word == "flussonic-ts" || word == "fs")
        return CatchupMode::Flussonic;
    if (word == "xc")
        return CatchupMode::Xtream;
    // An unknown or empty word means no archive: inArchive() is then false and address() refuses.
    return CatchupMode::None;
}

quint16 daysFromText(QByteArrayView text)
{
    text = Utf8Text::trimmed(text);
    // Six digits always fit an int. Text with anything but digits gives 0, which archiveDays()
    // reads as "not stated" and replaces by the default.
    if (text.isEmpty() || text.size() > 6)
        return 0;
    int days = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        days = days * 10 + (c - '0');
    }
    // The limit is applied before the narrowing, which would otherwise wrap large numbers.
    return quint16(std::min(days, kMostDays));
}

int archiveDays(const CatchupSpec &spec) { return spec.days > 0 ? spec.days : kDefaultDays; }

bool inArchive(const CatchupSpec &spec, qint64 startMs, qint64 nowMs)
{
    // The oldest start still accepted is exactly the archive's days ago; a programme starting now
    // or later is not in the archive.
    return spec.mode != CatchupMode::None && startMs < nowMs && nowMs - startMs <= archiveDays(spec) * kDayMs;
}

QString expand(QStringView text, const CatchupTimes &times, const QTimeZone &zone)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size();) {
        // "${name}" is accepted as well as "{name}"; the dollar sign disappears together with the
        // braces.
        const bool dollar = text[i] == u'$' && i + 1 < text.size() && text[i + 1] == u'{';
        const qsizetype open = dollar ? i + 1 : text[i] == u'{' ? i : -1;
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open + 1);
        if (close >= 0) {
            if (const auto value = replacement(text.sliced(open + 1, close - open - 1), times, zone)) {
                out += *value;
                i = close + 1;
                continue;
            }
        }
        // An unknown or unclosed placeholder is copied one character at a time, so a known one
        // inside it is still found: "{x{utc}" keeps "{x" and replaces "{utc}". Inserted values are
        // not scanned again.
        out += text[i];
        ++i;
    }
    return out;
}

CatchupLink address(const QString &link, const CatchupSpec &spec, const CatchupTimes &times, const QTimeZone &zone)
{
    if (spec.mode == CatchupMode::None)
        return refuse(QStringLiteral("the channel keeps no archive"));
    // These two checks let the builders count on a positive length and offset. The end may still
    // lie in the future, as for a programme now running.
    if (times.startMs >= times.nowMs)
        return refuse(QStringLiteral("the programme has not started"));
    if (times.stopMs <= times.startMs)
        return refuse(QStringLiteral("the programme has no length"));

    // A playlist's "|Name=value" headers stay with the link, outside the address.
    const QString stream = splitPipeHeaders(link).address;
    // Equal sizes mean that the split took no headers off, so a '|' in such a link is left alone.
    // Otherwise the headers are kept with their leading '|', ready to be put back.
    const qsizetype bar = stream.size() == link.size() ? -1 : link.indexOf(u'|');
    QString headers = bar < 0 ? QString() : link.sliced(bar);

    std::optional<QString> built;
    switch (spec.mode) {
    case CatchupMode::None: break;
    case CatchupMode::Default:
    case CatchupMode::Append: {
        const QString source = expand(spec.source, times, zone);
        if (source.isEmpty())
            return refuse(QStringLiteral("the playlist gives no archive address (catchup-source)"));
        // A whole address, whatever the mode; else the rest of the stream's.
        built = schemeOf(source).isEmpty() ? stream + source : source;
        break;
    }
    case CatchupMode::Shift: built = appendedQuery(stream, times); break;
    case CatchupMode::Flussonic:
        built = flussonicAddress(stream, times);
        if (!built)
            return refuse(QStringLiteral("the stream's address is not of a form whose archive is known (…/name.m3u8, "
                                         "…/mpegts)"));
        break;
    case CatchupMode::Xtream:
        built = xtreamAddressFromLink(stream, times, zone);
        if (!built)
            return refuse(QStringLiteral("the stream's address is not a provider panel's live address"));
        break;
    }
    // Guards the dereferences below, as the switch has no default branch.
    if (!built)
        return refuse(QStringLiteral("the channel keeps no archive"));

    // A template that names headers of its own ("|User-Agent=...") keeps those.
    const QString address = splitPipeHeaders(*built).address;
    // Replaces the link's headers as a whole and does not merge them: a template that names only a
    // Referer drops the link's User-Agent.
    if (address != *built)
        headers = built->sliced(built->indexOf(u'|'));
    // Checked only now, on the expanded text, because a template can name an entirely different
    // address from the stream's.
    const StreamAddressVerdict verdict = StreamAddressPolicy::check(address);
    if (!verdict.allowed())
        return refuse(verdict.refusal);
    const QString from = schemeOf(stream), to = schemeOf(address);
    if (!sameProtocol(from, to))
        return refuse(
            QStringLiteral("the archive's address (%1:) is not of the stream's protocol (%2:)").arg(to, from));
    return {verdict.address + headers, QString()};
}

CatchupSpec fromXtream(const XtreamDocuments::StreamInfo &info)
{
    CatchupSpec spec;
    if (info.kind != XtreamKind::Live || !info.archive)
        return spec;
    spec.mode = CatchupMode::Xtream;
    // Limited before it is narrowed to 16 bits, as in daysFromText().
    spec.days = quint16(std::min<int>(info.archiveDays, kMostDays));
    return spec;
}

// The counterpart of address() for an account's channel: it has no playlist link to start from, so
// it builds the live address first and rewrites that. `serverZone` decides the start time written
// into the path.
StreamAddressVerdict xtreamAddress(const XtreamAddress::Link &link, const XtreamAccount &account,
                                   const CatchupTimes &times, const QTimeZone &serverZone, const QUrl &streamServer)
{
    const auto refused = [](const QString &why) { return StreamAddressVerdict{QString(), why}; };
    if (link.kind != XtreamKind::Live)
        return refused(QStringLiteral("only a live channel has an archive"));
    if (times.startMs >= times.nowMs)
        return refused(QStringLiteral("the programme has not started"));
    if (times.stopMs <= times.startMs)
        return refused(QStringLiteral("the programme has no length"));
    // The live address shows the server and the account's path segments as they are sent.
    const StreamAddressVerdict live = XtreamAddress::streamAddress(link, account, {QStringLiteral("ts")}, streamServer);
    // The live address's own refusal is passed on, so its reason reaches the caller.
    if (!live.allowed())
        return live;
    const auto built = xtreamAddressFromLink(live.address, times, serverZone);
    if (!built)
        return refused(QStringLiteral("the account's live address has no archive form"));
    // The rewritten address is new text, so it is checked in its own right, although the live one
    // was allowed.
    return StreamAddressPolicy::check(*built);
}

// An empty name and one the system does not know both give UTC, so the result is always valid and
// the caller cannot tell the two apart.
QTimeZone zoneNamed(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QTimeZone::utc();
    const QTimeZone zone(name.trimmed().toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

} // namespace Catchup

// Adds to what the registry already holds; nothing is cleared first. Entries refer to their spec
// by index, and one with an empty link or an index outside the list is skipped without stopping
// the rest.
void CatchupRegistry::merge(const CatchupRefs &refs)
{
    for (const CatchupRefs::Entry &e : refs.entries)
        if (!e.link.isEmpty() && e.spec >= 0 && e.spec < refs.specs.size())
            m_byLink.insert(e.link, refs.specOf(e));
}
