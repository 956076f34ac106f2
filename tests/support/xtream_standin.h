#pragma once
#include "loopback_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// A provider panel on 127.0.0.1: its API (player_api.php: the account, the
// categories and lists of live channels, films and series, one series'
// episodes), its guide (xmltv.php) and its streams (/live, /movie, /series,
// credentials in the path). Every request's credentials are checked; a
// wrong one is refused the way `refusal` says. Lists are made up from
// counts, with names, categories, icons and guide ids like a real
// provider's, and are made once per set of options.
class XtreamStandin
{
public:
    enum class Refusal { AuthZero, Unauthorized, Forbidden, EmptyBody };
    struct Options
    {
        QByteArray user = "user";
        QByteArray password = "pass";
        Refusal refusal = Refusal::AuthZero;
        QByteArray status = "Active";
        QByteArray expiry = "\"1893456000\""; // exp_date as written in the answer (JSON)
        QByteArray formats = "[\"m3u8\",\"ts\",\"rtmp\"]";
        QByteArray serverProtocol = "http";
        bool numbersAsStrings = false; // ids, flags and counts as text; category ids as numbers
        bool listsAsObjects = false;   // every list as an object keyed by index ({} when empty)
        bool seasonsAsList = false;    // a series' seasons as a list of lists, not keyed by number
        bool redirectApi = false;      // player_api.php answers 302 to /panel/player_api.php
        int live = 6, movies = 4, series = 3;
        int liveCategories = 3, movieCategories = 2, seriesCategories = 2;
    };

    XtreamStandin();
    explicit XtreamStandin(const Options &options);
    bool start();
    QString baseUrl() const { return m_server.baseUrl(); }
    LoopbackServer &server() { return m_server; }
    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    // Requests refused for their credentials.
    int refusedCount() const { return m_refused; }
    // The User-Agent of every request so far, in order (empty: none sent).
    QList<QByteArray> userAgents() const;

    // What the made-up lists hold, for tests to compare with.
    static qint64 liveId(int i) { return 1000 + i; }
    static qint64 movieId(int i) { return 500000 + i; }
    static qint64 seriesId(int i) { return 9000 + i; }
    static qint64 episodeId(qint64 series, int season, int episode) { return series * 100 + season * 10 + episode; }
    static QByteArray liveName(int i);
    static QByteArray categoryName(int i);
    static QByteArray movieExtension(int i);
    static bool hasArchive(int i) { return i % 2 == 1; }
    static int archiveDays(int i) { return hasArchive(i) ? 3 + i % 5 : 0; }
    static QByteArray epgId(int i); // empty where the list has null
    static constexpr int kSeasons = 2, kEpisodesPerSeason = 3;

private:
    HttpResponse answer(const HttpRequest &request);
    HttpResponse refuse();
    bool credentialsGood(const QString &user, const QString &password) const;
    QByteArray account() const;
    QByteArray seriesInfo(qint64 id) const;
    void makeLists();

    Options m_options;
    LoopbackServer m_server;
    int m_refused = 0;
    QHash<QByteArray, QByteArray> m_lists; // by action
};
