/*
 * Plays an IPTV provider's server over HTTP, with made-up channels, films and series computed from
 * their index, so the same options give the same lists. Setting the options builds the four
 * category lists and three stream lists as finished JSON in m_lists. Each request then goes
 * through answer(), which checks the credentials and picks a stored list, an account or series
 * answer built on the spot, or a short stream body. Wrong credentials end in refuse(), which
 * counts them. The options also choose between the JSON shapes a client has to cope with, such as
 * numbers as strings and lists as objects.
 */
#include "xtream_standin.h"

#include <QUrl>

namespace {

const char *const kCountries[] = {"UK", "US", "DE", "FR", "IT", "ES", "NL", "PL", "TR", "AR", "PT", "IN"};
const char *const kTopics[] = {"News",   "Sport",  "Cinema",  "Kids",   "Music", "Documentary", "T\xc3\xa9l\xc3\xa9",
                               "Series", "Comedy", "Nature",  "Travel", "Food",  "Science",     "History",
                               "Drama",  "Action", "Weather", "Motor",  "Golf",  "Classics"};
const char *const kWords[] = {"Silent", "River",  "Night",  "Golden", "Last",   "Iron", "Winter",  "Lost",
                              "Empire", "Shadow", "Summer", "Broken", "Hidden", "Wild", "Crimson", "North"};
constexpr int kCountryCount = int(std::size(kCountries));
constexpr int kTopicCount = int(std::size(kTopics));
constexpr int kWordCount = int(std::size(kWords));

// A JSON string of text that holds no control characters.
QByteArray str(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Quotes and backslashes would end or bend the JSON string. Other bytes, UTF-8 sequences
        // included, pass through unchanged.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The value 5 becomes 5, or "5" with its quotes when asString is set.
QByteArray number(qint64 value, bool asString)
{
    const QByteArray digits = QByteArray::number(value);
    return asString ? '"' + digits + '"' : digits;
}

// Lists as [a,b] or as {"0":a,"1":b}.
class ListWriter
{
public:
    // Writes straight into the caller's array, which must outlive the writer. The opening bracket
    // goes in here and the closing one in end(), so the array is not valid JSON until end() has
    // been called.
    ListWriter(QByteArray *out, bool asObject) : m_out(out), m_asObject(asObject) { *m_out += asObject ? '{' : '['; }
    void add(const QByteArray &element)
    {
        if (m_count)
            *m_out += ',';
        // The count before this element is its key, so keys run from 0 without gaps.
        if (m_asObject)
            *m_out += '"' + QByteArray::number(m_count) + "\":";
        *m_out += element;
        ++m_count;
    }
    void end() { *m_out += m_asObject ? '}' : ']'; }

private:
    QByteArray *m_out;
    bool m_asObject;
    int m_count = 0;
};

QByteArray words(int i, int count)
{
    QByteArray text;
    for (int k = 0; k < count; ++k) {
        if (k)
            text += ' ';
        // words(1, 3) takes indexes 7, 13 and 19 % 16 = 3: "Lost Wild Golden". The whole text
        // repeats every 16 values of i, so callers that need distinct names must add something. i
        // must not be negative.
        text += kWords[(i * 7 + k * 5 + k * i) % kWordCount];
    }
    return text;
}

// Icons named by a hash, as providers' image servers do.
QByteArray imageName(qint64 id) { return QByteArray::number((id * 2654435761LL) % 1000000007LL, 16); }

} // namespace

// The country changes with each i and the topic after every 12: liveName(13) is "US: Sport 13
// FHD". The index in the middle keeps names distinct.
QByteArray XtreamStandin::liveName(int i)
{
    static const char *const kQualities[] = {" HD", " FHD", "", " SD"};
    return QByteArray(kCountries[i % kCountryCount]) + ": " + kTopics[(i / kCountryCount) % kTopicCount] + ' ' +
           QByteArray::number(i) + kQualities[i % 4];
}

// 12 countries and 20 topics give 240 different pairs. From there on they repeat, so the index is
// added: 13 gives "US | Sport", 240 gives "UK | News 240".
QByteArray XtreamStandin::categoryName(int i)
{
    return QByteArray(kCountries[i % kCountryCount]) + " | " + kTopics[(i / kCountryCount) % kTopicCount] +
           (i >= kCountryCount * kTopicCount ? ' ' + QByteArray::number(i) : QByteArray());
}

QByteArray XtreamStandin::movieExtension(int i)
{
    static const char *const kExtensions[] = {"mp4", "mkv", "avi", "mp4"};
    return kExtensions[i % 4];
}

// Every fifth channel, starting at index 4, has no guide id, and makeLists writes null for it.
// Others look like "sport13.us" for index 13. The accented topic is reduced to plain letters.
QByteArray XtreamStandin::epgId(int i)
{
    if (i % 5 == 4)
        return {};
    return QByteArray(kTopics[(i / kCountryCount) % kTopicCount]).toLower().replace("\xc3\xa9", "e") +
           QByteArray::number(i) + '.' + QByteArray(kCountries[i % kCountryCount]).toLower();
}

XtreamStandin::XtreamStandin() : XtreamStandin(Options()) {}

XtreamStandin::XtreamStandin(const Options &options)
{
    // The handler reads this object's options and lists, which setOptions fills in on the next
    // line, before start() can be called.
    m_server.setHandler([this](const HttpRequest &r) { return answer(r); });
    setOptions(options);
}

bool XtreamStandin::start() { return m_server.start(); }

void XtreamStandin::setOptions(const Options &options)
{
    m_options = options;
    // The lists are stored ready-made, so without this call new options would reach only the
    // account and series answers, which are built per request.
    makeLists();
}

QList<QByteArray> XtreamStandin::userAgents() const
{
    QList<QByteArray> agents;
    // One entry for each recorded request, in the server's order and with repeats kept.
    for (const HttpRequest &r : m_server.requests())
        agents << r.header("user-agent");
    return agents;
}

bool XtreamStandin::credentialsGood(const QString &user, const QString &password) const
{
    return user == QString::fromUtf8(m_options.user) && password == QString::fromUtf8(m_options.password);
}

HttpResponse XtreamStandin::refuse()
{
    ++m_refused;
    // AuthZero refuses inside a JSON body and EmptyBody by sending nothing, both without an error
    // status given here. The other two refuse by status code.
    switch (m_options.refusal) {
    case Refusal::AuthZero: return HttpResponse::text("{\"user_info\":{\"auth\":0}}", "application/json");
    case Refusal::Unauthorized: return HttpResponse::text("", "text/html", 401);
    case Refusal::Forbidden: return HttpResponse::text("", "text/html", 403);
    case Refusal::EmptyBody: return HttpResponse::text("", "text/html");
    }
    return HttpResponse::notFound();
}

HttpResponse XtreamStandin::answer(const HttpRequest &request)
{
    const QByteArray path = request.path;
    if (path.endsWith(".php")) {
        QString user, password, action, seriesId;
        for (const auto &[name, value] : request.queryItems()) {
            if (name == QLatin1String("username"))
                user = value;
            else if (name == QLatin1String("password"))
                password = value;
            else if (name == QLatin1String("action"))
                action = value;
            else if (name == QLatin1String("series_id"))
                seriesId = value;
        }
        // Comes before any look at the path, so a wrong password is refused even for a .php
        // address that does not exist.
        if (!credentialsGood(user, password))
            return refuse();
        // The query goes along, since the credentials and action are read again at the new
        // address. That address does not match this test, so the redirect happens once.
        if (path == "/player_api.php" && m_options.redirectApi)
            return HttpResponse::redirect("/panel/player_api.php?" + request.query);
        if (path == "/xmltv.php")
            return HttpResponse::text("<?xml version=\"1.0\"?><tv></tv>", "application/xml");
        if (path != "/player_api.php" && path != "/panel/player_api.php")
            return HttpResponse::notFound();
        if (action.isEmpty())
            return HttpResponse::text(account(), "application/json");
        // Built per request because it depends on the id. A missing or non-numeric series_id
        // becomes 0.
        if (action == QLatin1String("get_series_info"))
            return HttpResponse::text(seriesInfo(seriesId.toLongLong()), "application/json");
        // The action names are the keys set in makeLists. No category filter is read from the
        // query, so a list is served whole, and an unknown action gets an empty one.
        const auto list = m_lists.constFind(action.toUtf8());
        if (list == m_lists.cend())
            return HttpResponse::text("[]", "application/json");
        return HttpResponse::text(*list, "application/json");
    }
    // /live/USER/PASSWORD/ID.EXT, /movie/..., /series/...
    const QList<QByteArray> parts = path.split('/');
    // The leading slash makes parts[0] empty: /live/USER/PASSWORD/7.ts splits into five parts.
    // Decoding after the split keeps a %2F in a password from adding a part.
    if (parts.size() == 5 && (parts[1] == "live" || parts[1] == "movie" || parts[1] == "series")) {
        if (!credentialsGood(QUrl::fromPercentEncoding(parts[2]), QUrl::fromPercentEncoding(parts[3])))
            return refuse();
        return HttpResponse::text("stream " + parts[4], "video/mp2t");
    }
    return HttpResponse::notFound();
}

QByteArray XtreamStandin::account() const
{
    const bool s = m_options.numbersAsStrings;
    // The expiry and formats options go in as they are, so they must hold valid JSON, quotes
    // included. The user, password, status and protocol are plain text that str() quotes.
    return "{\"user_info\":{\"username\":" + str(m_options.user) + ",\"password\":" + str(m_options.password) +
           ",\"message\":\"Welcome\",\"auth\":" + number(1, s) + ",\"status\":" + str(m_options.status) +
           ",\"exp_date\":" + m_options.expiry + ",\"is_trial\":" + number(0, s) + ",\"active_cons\":" + number(0, s) +
           ",\"created_at\":\"1700000000\",\"max_connections\":" + number(2, s) +
           ",\"allowed_output_formats\":" + m_options.formats +
           "},\"server_info\":{\"url\":\"127.0.0.1\",\"port\":" + number(m_server.serverPort(), s) +
           ",\"https_port\":\"8443\",\"server_protocol\":" + str(m_options.serverProtocol) +
           ",\"rtmp_port\":\"8880\",\"timezone\":\"Europe/London\",\"timestamp_now\":1765900000,"
           "\"time_now\":\"2025-12-16 15:46:40\"}}";
}

QByteArray XtreamStandin::seriesInfo(qint64 id) const
{
    const bool s = m_options.numbersAsStrings;
    // Turns the id back into the index used for the names, which relies on seriesId growing by one
    // with each index.
    const int index = int(id - seriesId(0));
    // For an id outside the list, info is an empty list instead of an object.
    if (index < 0 || index >= m_options.series)
        return "{\"info\":[],\"episodes\":[]}";
    // The cover address matches the one in get_series, but the name lacks the index that the list
    // adds at its end.
    QByteArray out =
        "{\"seasons\":[],\"info\":{\"name\":" + str("Series " + words(index, 2)) +
        ",\"cover\":" + str("http://img.provider.example/series/" + imageName(id) + ".jpg") +
        ",\"plot\":\"A family, a secret, a town.\",\"backdrop_path\":[\"http://img.provider.example/b.jpg\"]},"
        "\"episodes\":";
    out += m_options.seasonsAsList ? '[' : '{';
    for (int season = 1; season <= kSeasons; ++season) {
        if (season > 1)
            out += ',';
        // In list form a season is known by its position and by the season field of its episodes.
        if (!m_options.seasonsAsList)
            out += '"' + QByteArray::number(season) + "\":";
        out += '[';
        for (int e = 1; e <= kEpisodesPerSeason; ++e) {
            if (e > 1)
                out += ',';
            const qint64 episode = episodeId(id, season, e);
            // The episode id is a string whatever numbersAsStrings says. The first episode of each
            // season has a null picture, so clients meet both cases.
            out +=
                "{\"id\":" + str(QByteArray::number(episode)) + ",\"episode_num\":" + number(e, s) +
                ",\"title\":" + str("Episode " + QByteArray::number(e) + ": " + words(e + season, 2)) +
                ",\"container_extension\":\"mkv\",\"season\":" + number(season, s) +
                ",\"info\":{\"duration_secs\":" + number(2400 + e, s) + ",\"movie_image\":" +
                (e == 1 ? QByteArray("null") : str("http://img.provider.example/ep/" + imageName(episode) + ".jpg")) +
                "}}";
        }
        out += ']';
    }
    out += m_options.seasonsAsList ? ']' : '}';
    out += '}';
    return out;
}

void XtreamStandin::makeLists()
{
    const Options &o = m_options;
    const bool s = o.numbersAsStrings;
    const auto categoryId = [s](int c) { return number(c + 1, !s); }; // the other way round from the ids
    // The offset shifts the names but not the ids: film categories start at "ES | News" and series
    // categories at "PL | News", yet each list counts its ids from 1.
    const auto categories = [&](int count, int offset) {
        QByteArray out;
        ListWriter list(&out, o.listsAsObjects);
        for (int c = 0; c < count; ++c)
            list.add("{\"category_id\":" + categoryId(c) + ",\"category_name\":" + str(categoryName(c + offset)) +
                     ",\"parent_id\":0}");
        list.end();
        return out;
    };
    m_lists.clear();
    m_lists.insert("get_live_categories", categories(o.liveCategories, 0));
    m_lists.insert("get_vod_categories", categories(o.movieCategories, 5));
    m_lists.insert("get_series_categories", categories(o.seriesCategories, 7));

    QByteArray live;
    // A rough size per channel that saves regrowing the array. Widening before the multiplication
    // keeps a large count from overflowing int.
    live.reserve(qsizetype(o.live) * 420);
    ListWriter liveList(&live, o.listsAsObjects);
    for (int i = 0; i < o.live; ++i) {
        const QByteArray epg = epgId(i);
        // Channels are dealt round the categories: with 3 of them, channel 4 gets id 2. std::max
        // avoids a remainder by zero when there are none, and each channel then names category 1.
        // The numbers in category_ids stay plain in both modes.
        liveList.add("{\"num\":" + number(i + 1, s) + ",\"name\":" + str(liveName(i)) +
                     ",\"stream_type\":\"live\",\"stream_id\":" + number(liveId(i), s) + ",\"stream_icon\":" +
                     str("http://logos.provider.example/channels/" + imageName(liveId(i)) + ".png") +
                     ",\"epg_channel_id\":" + (epg.isEmpty() ? QByteArray("null") : str(epg)) +
                     ",\"added\":\"1700000000\",\"is_adult\":" + number(0, s) +
                     ",\"category_id\":" + categoryId(i % std::max(1, o.liveCategories)) + ",\"category_ids\":[" +
                     QByteArray::number(i % std::max(1, o.liveCategories) + 1) +
                     "],\"custom_sid\":\"\",\"tv_archive\":" + number(hasArchive(i) ? 1 : 0, s) +
                     ",\"direct_source\":\"\",\"tv_archive_duration\":" + number(archiveDays(i), s) + '}');
    }
    // Must come before the insert, because the map keeps the array as it is at that moment.
    liveList.end();
    m_lists.insert("get_live_streams", live);

    QByteArray movies;
    movies.reserve(qsizetype(o.movies) * 420);
    // The words repeat every 16 films and the years, 1960 to 2023, every 64, so films 0 and 64
    // share the name "Silent Iron Summer (1960)".
    ListWriter movieList(&movies, o.listsAsObjects);
    for (int i = 0; i < o.movies; ++i)
        movieList.add("{\"num\":" + number(i + 1, s) +
                      ",\"name\":" + str(words(i, 3) + " (" + QByteArray::number(1960 + i % 64) + ')') +
                      ",\"stream_type\":\"movie\",\"stream_id\":" + number(movieId(i), s) +
                      ",\"stream_icon\":" + str("http://img.provider.example/vod/" + imageName(movieId(i)) + ".jpg") +
                      ",\"rating\":" + (s ? QByteArray("\"6.8\"") : QByteArray("6.8")) +
                      ",\"rating_5based\":3.4,\"added\":\"1700000000\",\"is_adult\":" + number(0, s) +
                      ",\"category_id\":" + categoryId(i % std::max(1, o.movieCategories)) +
                      ",\"container_extension\":" + str(movieExtension(i)) +
                      ",\"custom_sid\":null,\"direct_source\":\"\"}");
    movieList.end();
    m_lists.insert("get_vod_streams", movies);

    QByteArray series;
    series.reserve(qsizetype(o.series) * 700);
    // The index ends each name because the two words repeat after 16 series.
    ListWriter seriesList(&series, o.listsAsObjects);
    for (int i = 0; i < o.series; ++i)
        seriesList.add(
            "{\"num\":" + number(i + 1, s) + ",\"name\":" + str("Series " + words(i, 2) + ' ' + QByteArray::number(i)) +
            ",\"series_id\":" + number(seriesId(i), s) +
            ",\"cover\":" + str("http://img.provider.example/series/" + imageName(seriesId(i)) + ".jpg") +
            ",\"plot\":\"Three friends return to the town they left twenty years ago, where an old promise waits for "
            "them and nothing is as they remember it.\",\"cast\":\"A. Actor, B. Actress, C. Player\","
            "\"director\":\"D. Director\",\"genre\":\"Drama / Mystery\",\"releaseDate\":\"2019-03-01\","
            "\"last_modified\":\"1700000000\",\"rating\":\"7\",\"rating_5based\":3.5,\"backdrop_path\":[" +
            str("http://img.provider.example/backdrops/" + imageName(seriesId(i)) + ".jpg") +
            "],\"youtube_trailer\":\"\",\"episode_run_time\":\"45\",\"category_id\":" +
            categoryId(i % std::max(1, o.seriesCategories)) + '}');
    seriesList.end();
    m_lists.insert("get_series", series);
}
