/*
 * Reads the JSON answers of an account's server into account details, categories and playlist
 * items. Small answers and a series' episodes are parsed into a whole document and read through
 * lenient helpers, which take numbers, strings and booleans alike and treat a missing member as
 * null. Long lists of streams go through ListEvents instead, which receives parser events and
 * builds each item as its object closes, so no document tree is held. Items take their texts from
 * a StringPool, and each list also maps an item's link to its stream details. The categories must
 * be read before the list, since group titles are looked up in them by id.
 */
#include "xtream_documents.h"

#include "playlist/m3u_parser.h"
#include "playlist/string_pool.h"
#include "playlist/utf8_text.h"
#include "models/bounded_json.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

using json = nlohmann::json;

namespace {

std::string_view view(QByteArrayView bytes) { return {bytes.data(), size_t(bytes.size())}; }

// A member's value as text, whether the server wrote a string, a number or
// a boolean; nothing for null, a list or an object.
std::optional<std::string> textOf(const json &value)
{
    switch (value.type()) {
    case json::value_t::string: return value.get_ref<const std::string &>();
    case json::value_t::number_integer: return std::to_string(value.get<json::number_integer_t>());
    case json::value_t::number_unsigned: return std::to_string(value.get<json::number_unsigned_t>());
    case json::value_t::number_float: {
        const double d = value.get<double>();
        // A whole number sent as 12.0 reads as "12", so it can pass as an id. Below 9.0e15 a
        // double holds whole numbers exactly and the cast to qint64 cannot overflow; other values
        // keep their JSON spelling.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return std::to_string(qint64(d));
        return value.dump();
    }
    case json::value_t::boolean: return std::string(value.get<bool>() ? "1" : "0");
    default: return std::nullopt;
    }
}

// Gives a reference into `object`, or to one shared null when the member is absent or `object` is
// no object. Lookups can therefore be chained without checks, but `object` must outlive the
// result.
const json &member(const json &object, const char *key)
{
    static const json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

QString textMember(const json &object, const char *key)
{
    const auto text = textOf(member(object, key));
    return text ? QString::fromStdString(*text).trimmed() : QString();
}

// 1, "1", true, "true" (and any number but 0).
bool flagMember(const json &object, const char *key)
{
    const json &value = member(object, key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    // Neither a boolean nor a number: "0" is false and "1" true by value, while a missing member,
    // null or any other word is false unless it is "true" in any case.
    const QString text = textMember(object, key);
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber ? number != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A missing member, a fraction such as "1.5" and a number beyond 64 bits all give 0, so callers
// cannot tell these from a written 0.
qint64 integerMember(const json &object, const char *key)
{
    const QString text = textMember(object, key);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// The elements of a list that may come as [] or as {} keyed by index.
template<typename F> void forEachElement(const json &container, F f)
{
    // Null and plain values have no elements, so a missing list acts like an empty one. An object
    // is walked in the order of its keys as text, and the keys themselves are not passed on.
    if (container.is_array() || container.is_object())
        for (const json &element : container)
            f(element);
}

// An empty address tells XtreamAddress::streamAddress() to use the account's own server. The
// scheme is not limited to http and https here; that function refuses others.
QUrl streamServerOf(const json &info)
{
    const QString host = textMember(info, "url");
    if (host.isEmpty())
        return {};
    QString protocol = textMember(info, "server_protocol").toLower();
    if (protocol.isEmpty())
        protocol = QStringLiteral("http");
    QUrl url;
    url.setScheme(protocol);
    url.setHost(host, QUrl::StrictMode);
    // Each protocol has its own port member: with "https" and an "https_port" of "8443" the port
    // is 8443. A missing or impossible port sets none, which leaves the scheme's default.
    const qint64 port = integerMember(info, protocol == QLatin1String("https") ? "https_port" : "port");
    if (port > 0 && port < 65536)
        url.setPort(int(port));
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

XtreamAccountInfo withState(XtreamAccountInfo::State state, QString detail = {})
{
    XtreamAccountInfo info;
    info.state = state;
    info.detail = std::move(detail);
    return info;
}

} // namespace

// Empty for an active account, so an empty text doubles as "usable".
QString XtreamAccountInfo::whyUnusable() const
{
    switch (state) {
    case State::Active: return {};
    case State::Refused: return QStringLiteral("The server refused the user name or the password.");
    case State::Expired:
        // The status may say expired without any usable date, hence the second wording. The first
        // ten characters of the ISO text are the date, taken in UTC so that it does not depend on
        // the local time zone.
        return expiry.isValid()
                   ? QStringLiteral("The account expired on %1.").arg(expiry.toUTC().toString(Qt::ISODate).left(10))
                   : QStringLiteral("The account has expired.");
    case State::Banned: return QStringLiteral("The account is banned.");
    case State::Disabled: return QStringLiteral("The account is disabled.");
    case State::OtherStatus: return QStringLiteral("The account is not active (its status is \"%1\").").arg(status);
    case State::Unreadable: return QStringLiteral("The server's answer is not an account (%1).").arg(detail);
    case State::Unreachable: return QStringLiteral("The server could not be reached (%1).").arg(detail);
    }
    return {};
}

namespace XtreamDocuments {

// Goes from the outside in, and the first failure decides: HTTP status, empty body, JSON,
// "user_info", then "auth" and the account's status. Details such as formats and the stream server
// are filled in only once "auth" holds.
XtreamAccountInfo readAccount(int httpStatus, QByteArrayView body, const QDateTime &now)
{
    using State = XtreamAccountInfo::State;
    if (httpStatus == 401 || httpStatus == 403)
        return withState(State::Refused, QStringLiteral("HTTP %1").arg(httpStatus));
    if (httpStatus < 200 || httpStatus > 299)
        return withState(State::Unreachable, QStringLiteral("the server answered %1").arg(httpStatus));
    // A success status with nothing in the body counts as a refusal of the credentials, not as an
    // unreadable answer.
    if (body.trimmed().isEmpty())
        return withState(State::Refused, QStringLiteral("an empty answer"));
    const json document = BoundedJson::parse(view(body));
    if (document.is_discarded())
        return withState(State::Unreadable, QStringLiteral("not JSON"));
    // A reference into `document`, which must stay alive and unchanged while it is used.
    const json &user = member(document, "user_info");
    if (!user.is_object())
        return withState(State::Unreadable, QStringLiteral("no user_info"));

    XtreamAccountInfo info;
    info.message = textMember(user, "message");
    // A missing "auth" reads as false and so as a refusal. The message is read before this test so
    // that a refused account still carries the server's words.
    if (!flagMember(user, "auth")) {
        info.state = State::Refused;
        return info;
    }
    info.status = textMember(user, "status");
    // Null, a missing member, "0" and text that is no number all leave `expiry` invalid, which the
    // checks below take as no expiry.
    const auto seconds = XtreamAddress::readId(textMember(user, "exp_date").toLatin1());
    if (seconds && *seconds > 0)
        info.expiry = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    forEachElement(member(user, "allowed_output_formats"), [&info](const json &format) {
        if (const auto text = textOf(format))
            info.allowedFormats << QString::fromStdString(*text).trimmed().toLower();
    });
    // Clamped while still 64 bits wide: a negative count becomes 0, and one beyond INT_MAX stays
    // at INT_MAX instead of changing in the cast.
    info.maxConnections = int(std::clamp<qint64>(integerMember(user, "max_connections"), 0, INT_MAX));
    info.activeConnections = int(std::clamp<qint64>(integerMember(user, "active_cons"), 0, INT_MAX));
    info.trial = flagMember(user, "is_trial");
    const json &server = member(document, "server_info");
    info.streamServer = streamServerOf(server);
    info.timeZone = textMember(server, "timezone");

    const auto is = [&info](const char *word) {
        return info.status.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    // The date overrules the word: an account still called active is expired from the very second
    // of its expiry on. An empty or unfamiliar status ends in OtherStatus, and whyUnusable()
    // quotes it.
    if (is("Active"))
        info.state = info.expiry.isValid() && info.expiry <= now ? State::Expired : State::Active;
    else if (is("Expired"))
        info.state = State::Expired;
    else if (is("Banned"))
        info.state = State::Banned;
    else if (is("Disabled"))
        info.state = State::Disabled;
    else
        info.state = State::OtherStatus;
    return info;
}

std::optional<Categories> readCategories(QByteArrayView body, QString *error)
{
    const json document = BoundedJson::parse(view(body));
    // Null is accepted and gives no categories, just as an empty list does. A bare number, string
    // or boolean is an error.
    if (document.is_discarded() || !(document.is_array() || document.is_object() || document.is_null())) {
        if (error)
            *error = QStringLiteral("the categories are not a JSON list");
        return std::nullopt;
    }
    Categories categories;
    forEachElement(document, [&categories](const json &category) {
        const auto id = textOf(member(category, "category_id"));
        const auto name = textOf(member(category, "category_name"));
        // The id is kept as text, so 7 and "7" make the same key. ListEvents looks groups up by
        // the same kind of text.
        if (id && name)
            categories.insert(QByteArray::fromStdString(*id), QByteArray::fromStdString(*name));
    });
    return categories;
}

namespace {

// The events of a list answer, read as they come: entries are the objects
// directly inside the outer list (or object keyed by index); of each, the
// members below are kept as text, whatever their JSON type, and anything
// nested deeper is passed over.
class ListEvents
{
public:
    // None marks a value to be passed over and must never index the arrays; FieldCount is their
    // size.
    enum Field { None = -1, Name, Id, Icon, Epg, Category, Extension, Archive, ArchiveDays, FieldCount };

    // `categories` is held by reference and `pool` by pointer, so both must outlive the parse.
    ListEvents(XtreamKind kind, QStringView accountId, const Categories &categories, StringPool *pool)
        : m_kind(kind),
          m_categories(categories),
          m_pool(pool)
    {
        const char *kindWord = kind == XtreamKind::Movie ? "movie" : kind == XtreamKind::Series ? "series" : "live";
        m_linkHead = "xtream:" + accountId.toLatin1() + '/' + kindWord + '/';
    }

    XtreamDocuments::List list;
    // `full` tells a stop asked for by endEntry() from a parse error, as sax_parse() returns false
    // for both.
    qsizetype errorAt = -1;
    bool topScalar = false, topNull = false, full = false;

    // nlohmann's SAX interface.
    bool null()
    {
        if (m_depth == 0)
            topNull = true;
        // Nothing is marked present, so a null member reads like one that was not sent.
        m_field = None;
        return true;
    }
    bool boolean(bool value) { return store(value ? "1" : "0"); }
    bool number_integer(json::number_integer_t value) { return storeNumber(value); }
    bool number_unsigned(json::number_unsigned_t value) { return storeNumber(value); }
    bool number_float(json::number_float_t value, const json::string_t &raw)
    {
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
            return storeNumber(qint64(value));
        return store(raw);
    }
    bool string(json::string_t &value) { return store(value); }
    bool binary(json::binary_t &) { return store({}); }
    bool start_object(std::size_t)
    {
        // Depth 1 is inside the outer list and depth 2 inside an entry. In
        // [{"stream_id":7,"x":{"name":"n"}}] the first brace begins an entry, while the inner one
        // opens at depth 2 and moves to 3, so its "name" is not taken for the entry's.
        if (m_depth == 1)
            beginEntry();
        ++m_depth;
        m_field = None;
        return true;
    }
    bool end_object()
    {
        // Lowered first, so 1 now means that the object just closed was an entry. Its result is
        // passed on because false ends the parse.
        --m_depth;
        m_field = None;
        if (m_depth == 1)
            return endEntry();
        return true;
    }
    bool start_array(std::size_t)
    {
        ++m_depth;
        m_field = None;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        // Cleared so that no value after the array can be stored under the key that held it.
        m_field = None;
        return true;
    }
    bool key(json::string_t &name)
    {
        if (m_depth == 2)
            m_field = fieldOf(name);
        return true;
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &)
    {
        errorAt = qsizetype(position);
        return false;
    }

private:
    Field fieldOf(std::string_view name) const
    {
        if (name == "name")
            return Name;
        if (name == "category_id")
            return Category;
        // A series has its own names for id and picture, and its "stream_id", if sent, is ignored.
        // The members tested further down depend on the kind too, so a film's archive or a live
        // stream's extension is not kept.
        if (m_kind == XtreamKind::Series)
            return name == "series_id" ? Id : name == "cover" ? Icon : None;
        if (name == "stream_id")
            return Id;
        if (name == "stream_icon")
            return Icon;
        if (m_kind == XtreamKind::Movie)
            return name == "container_extension" ? Extension : None;
        if (name == "epg_channel_id")
            return Epg;
        if (name == "tv_archive")
            return Archive;
        if (name == "tv_archive_duration")
            return ArchiveDays;
        return None;
    }

    bool store(std::string_view text)
    {
        // A value at depth 0 is the whole answer, such as a bare false or an error text;
        // readList() refuses it through this flag.
        if (m_depth == 0)
            topScalar = true;
        else if (m_depth == 2 && m_field != None) {
            // Overwrites the text of an earlier entry in place, which lets the string reuse its
            // storage. If a key comes twice, the later value stays.
            m_values[m_field].assign(text);
            m_present[m_field] = true;
        }
        m_field = None;
        return true;
    }
    template<typename N> bool storeNumber(N value)
    {
        // The longest 64-bit values, sign included, take 20 characters, so the conversion cannot
        // run out of room and its error code need not be read.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return store(std::string_view(digits, size_t(end - digits)));
    }

    QByteArrayView value(Field f) const
    {
        // The flag must be asked first, since m_values still holds the texts of earlier entries.
        // The view points into that storage and is good until the field is stored again.
        return m_present[f] ? QByteArrayView(m_values[f].data(), qsizetype(m_values[f].size())) : QByteArrayView();
    }

    void beginEntry()
    {
        for (bool &present : m_present)
            present = false;
    }

    bool endEntry()
    {
        // An entry without a usable id cannot have a link. It is counted and the parse goes on, so
        // one bad entry does not cost the list.
        const auto id = XtreamAddress::readId(Utf8Text::trimmed(value(Id)));
        if (!id) {
            ++list.skipped;
            return true;
        }
        QByteArrayView extension = Utf8Text::trimmed(value(Extension));
        // Bytes beyond ASCII become characters that isExtension() refuses. An extension that fails
        // is left out and the entry is kept.
        if (!XtreamAddress::isExtension(QString::fromLatin1(extension)))
            extension = {};
        // Must give the same text as XtreamAddress::link(), because parseLink() reads it later:
        // the head "xtream:a1/movie/", then "42", then ".mkv".
        m_link = m_linkHead;
        m_link += QByteArray::number(*id);
        if (!extension.isEmpty())
            m_link += '.' + extension.toByteArray();

        const QByteArray group = m_categories.value(Utf8Text::trimmed(value(Category)).toByteArray());
        // The duration is the same for all entries, so neighbours of one category get the same
        // shared texts from the pool at once. A category that is not known leaves the group title
        // empty.
        PlaylistItemPtr item(
            new PlaylistItem(m_pool->entry("-1", group), m_pool->channel(value(Name), value(Icon), m_link)));

        XtreamDocuments::StreamInfo info;
        info.id = *id;
        info.kind = m_kind;
        if (m_kind == XtreamKind::Live) {
            info.epgChannelId = Utf8Text::toString(Utf8Text::trimmed(value(Epg)));
            const QByteArrayView archive = Utf8Text::trimmed(value(Archive));
            // A JSON false arrives here as "0" through boolean(); "false" is the case where the
            // server wrote the word as a string.
            info.archive = !archive.isEmpty() && archive != "0" && archive != "false";
            // Text that is no number gives 0. The clamp comes before the narrowing: 70000 days
            // become 65535, where a bare cast would wrap to 4464.
            if (info.archive)
                info.archiveDays = quint16(std::clamp(value(ArchiveDays).toByteArray().trimmed().toInt(), 0, 65535));
        } else if (!extension.isEmpty()) {
            info.containerExtension = sharedExtension(extension);
        }
        // The link is read before the item is moved into the list, after which `item` is empty.
        // The two lines cannot be swapped.
        list.streams.insert(item->link(), std::move(info));
        list.items.append(std::move(item));
        // Reaching kMaxRecords stops the parser by returning false, and readList() treats that as
        // success.
        full = list.items.size() >= kMaxRecords;
        return !full; // the rest is not read
    }

    // A few extensions stand for every film.
    QString sharedExtension(QByteArrayView extension)
    {
        for (const QString &known : m_extensions)
            if (Utf8Text::equals(known, extension))
                return known;
        const QString text = Utf8Text::toString(extension);
        // At most 16 are remembered, which keeps the search above short when a server sends many
        // odd ones. Further extensions still work but get a text of their own.
        if (m_extensions.size() < 16)
            m_extensions << text;
        return text;
    }

    const XtreamKind m_kind;
    const Categories &m_categories;
    StringPool *const m_pool;
    QByteArray m_linkHead, m_link;
    int m_depth = 0;
    Field m_field = None;
    std::string m_values[FieldCount];
    bool m_present[FieldCount] = {};
    QStringList m_extensions;
};

} // namespace

std::optional<List> readList(QByteArrayView body, XtreamKind kind, QStringView accountId, const Categories &categories,
                             StringPool *pool, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<List> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // ListEvents has no form for episodes and would give them live links; those are read by
    // readSeriesInfo().
    if (kind == XtreamKind::Episode || !XtreamAddress::isAccountId(accountId))
        return fail(QStringLiteral("not a list of an account"));
    // Declared before `events`, which points to it, and so destroyed after it.
    StringPool ownPool;
    ListEvents events(kind, accountId, categories, pool ? pool : &ownPool);
    // A guess that saves regrowing: 3,000,000 bytes reserve 10,000 places. The cap keeps a huge
    // body from reserving more than can be filled.
    events.list.items.reserve(std::min<qsizetype>(body.size() / 300, kMaxRecords)); // some 300 bytes an entry
    const bool read = json::sax_parse(body.begin(), body.end(), &events);
    if (!read && !events.full)
        return fail(events.errorAt >= 0 ? QStringLiteral("the answer is not JSON (at byte %1)").arg(events.errorAt)
                                        : QStringLiteral("the answer is not JSON"));
    if (events.topScalar)
        return fail(QStringLiteral("the answer is not a list"));
    // Objects came but none had an id, as when the answer is an account's details instead of a
    // list. An empty list skips nothing and is a valid result.
    if (events.list.items.isEmpty() && events.list.skipped > 0)
        return fail(QStringLiteral("no entry of the answer has an id"));
    events.list.items.squeeze();
    // A member of `events` is not moved on return by itself; without std::move the list would be
    // copied.
    return std::move(events.list);
}

std::optional<List> readSeriesInfo(QByteArrayView body, QStringView accountId, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<List> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!XtreamAddress::isAccountId(accountId))
        return fail(QStringLiteral("not a list of an account"));
    const json document = BoundedJson::parse(view(body));
    if (document.is_discarded() || !document.is_object())
        return fail(QStringLiteral("the series is not a JSON object"));
    // Read ahead of the episodes, as it stands in for the logo of those without a picture,
    // wherever "info" stands in the answer.
    const QString cover = textMember(member(document, "info"), "cover");

    List list;
    StringPool pool;
    // `outerSeason` is the season implied by where the episode stands, used when it has no
    // "season" of its own.
    const auto addEpisode = [&](const json &episode, const QString &outerSeason) {
        const auto id = XtreamAddress::readId(textMember(episode, "id").toLatin1());
        if (!id) {
            ++list.skipped;
            return;
        }
        QString extension = textMember(episode, "container_extension");
        if (!XtreamAddress::isExtension(extension))
            extension.clear();
        // Cannot come back empty: the account id was checked on entry, readId() keeps the id in
        // range, and a malformed extension has been cleared.
        const QString link = XtreamAddress::link(accountId, XtreamKind::Episode, *id, extension);
        QString season = textMember(episode, "season");
        if (season.isEmpty())
            season = outerSeason;
        QString name = textMember(episode, "title");
        // With no title and an "episode_num" of 3 the name is "Episode 3".
        if (name.isEmpty())
            name = QStringLiteral("Episode %1").arg(textMember(episode, "episode_num"));
        const json &details = member(episode, "info");
        QString logo = textMember(details, "movie_image");
        if (logo.isEmpty())
            logo = cover;
        QString duration = textMember(details, "duration_secs");
        if (duration.isEmpty())
            duration = QStringLiteral("-1");
        const QByteArray group = QStringLiteral("Season %1").arg(season).toUtf8();
        PlaylistItemPtr item(new PlaylistItem(pool.entry(duration.toUtf8(), group),
                                              pool.channel(name.toUtf8(), logo.toUtf8(), link.toUtf8())));
        StreamInfo info;
        info.id = *id;
        info.kind = XtreamKind::Episode;
        info.containerExtension = extension;
        // Done while `item` still owns its record; the next line moves it away.
        list.streams.insert(item->link(), std::move(info));
        list.items.append(std::move(item));
    };
    const json &episodes = member(document, "episodes");
    // Episodes come as an object keyed by season, a list of lists or a flat list. Anything else, a
    // missing member included, gives a list without items and no error.
    if (episodes.is_object()) {
        for (auto season = episodes.begin(); season != episodes.end(); ++season) {
            const QString number = QString::fromStdString(season.key());
            forEachElement(season.value(), [&](const json &episode) { addEpisode(episode, number); });
        }
    } else if (episodes.is_array()) {
        int position = 0;
        for (const json &element : episodes) {
            // Counts from 1, so episodes in the second inner list fall under season 2 unless they
            // name their own.
            ++position;
            if (element.is_object()) // an episode in a flat list: its own "season" says, or it is the first
                addEpisode(element, QStringLiteral("1"));
            else
                forEachElement(element, [&](const json &episode) { addEpisode(episode, QString::number(position)); });
        }
    }
    return list;
}

} // namespace XtreamDocuments
