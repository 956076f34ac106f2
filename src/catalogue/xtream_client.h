#pragma once
#include "base/reply_limits.h"
#include "playlist/xtream_address.h"
#include "playlist/xtream_documents.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <optional>

class QNetworkAccessManager;

// One of a provider account's lists, as records.
struct XtreamListResult
{
    std::optional<XtreamDocuments::List> list; // absent when the download or the reading failed
    QString error;      // what went wrong (beside a list: why it has no group titles); never holds the password
    int httpStatus = 0; // the final answer's status; 0 when none came
    bool ok() const { return list.has_value(); }
};

// What an account offers: the account, then (only when it is usable) its
// live channels, films and series.
struct XtreamImport
{
    XtreamAccountInfo account;
    XtreamListResult live, movies, series;
};

// The client of a provider panel's API (player_api.php). Requests go out on
// the thread this object lives in, each with the account's user agent when
// one is set, the read limits below, up to kMaxRedirects redirects and no
// proxy. Answers are collected within their size limit and read on a thread
// of Qt's pool, so a list of tens of megabytes never stalls this thread.
// Nothing it logs or returns holds the password: addresses are not logged,
// errors are made here from the status and the kind of failure, never from
// Qt's texts (which quote the address), and every text is redacted besides.
//
// Freeing the client aborts its requests: their callers get failures. A
// caller resumed after the client is gone gets a failure too.
class XtreamClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 5;
    // The account: a small answer, soon.
    static constexpr ReadLimits kAccountLimits{5'000, 15'000, 10'000, 30'000, 1 << 20};
    // Categories: a few hundred entries.
    static constexpr ReadLimits kCategoryLimits{5'000, 30'000, 15'000, 60'000, 8 << 20};
    // The lists: panels build the whole answer before its first byte (tens of
    // seconds on a busy one), then send tens of megabytes; far above the
    // largest known account, a larger answer fails like a broken download.
    static constexpr ReadLimits kListLimits{5'000, 60'000, 20'000, 300'000, qint64(256) << 20};
    // One series' seasons and episodes.
    static constexpr ReadLimits kSeriesInfoLimits{5'000, 30'000, 15'000, 60'000, 16 << 20};

    // Which account, under which id its records' links name it, and the user
    // agent its requests carry (empty: Qt's none).
    struct Source
    {
        XtreamAccount account;
        QString accountId;
        QString userAgent;
    };

    explicit XtreamClient(QObject *parent = nullptr);
    ~XtreamClient() override;

    QCoro::Task<XtreamAccountInfo> checkAccount(Source source);
    // Live channels, films or series (kind Live, Movie or Series) with their
    // categories' names as group titles; the two are asked for at once.
    QCoro::Task<XtreamListResult> fetchList(Source source, XtreamKind kind);
    // One series' episodes.
    QCoro::Task<XtreamListResult> fetchSeriesInfo(Source source, qint64 seriesId);
    // The account, then its three lists at once when it is usable.
    QCoro::Task<XtreamImport> importAccount(Source source);

    // The account's programme guide, for the guide's own download.
    static QUrl guideAddress(const XtreamAccount &account) { return XtreamAddress::guideAddress(account); }

private:
    struct Answer
    {
        QByteArray body;
        int status = 0;
        QString error; // empty when a whole answer with a 2xx status came
    };
    // GETs the API's `action` ("" for the account) with `extra` query items.
    QCoro::Task<Answer> get(Source source, QString action, QList<QPair<QString, QString>> extra, ReadLimits limits);

    QNetworkAccessManager *m_network;
    bool m_closing = false; // set as the destructor aborts what is running
};
