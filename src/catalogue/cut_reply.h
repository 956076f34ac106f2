#pragma once
#include <QNetworkReply>
#include <QUrl>

// Qt now and then ends a reply whose server closed the connection before the
// announced length without an error, so a download counts its own bytes.
// After a redirect the length Qt reports may still be the redirect's own
// (seen: 0 beside a whole playlist), so only a reply served from the address
// asked for is judged, and only a shortfall counts. (Qt drops the length of
// a body it inflated itself.)
inline bool endedShort(const QNetworkReply &reply, const QUrl &asked, qint64 received)
{
    if (reply.url() != asked)
        return false;
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && received < announced;
}
