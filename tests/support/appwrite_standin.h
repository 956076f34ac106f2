#pragma once
#include "loopback_server.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A loopback stand-in for the backend's two anonymous reads: one document
// by id, and a listing filtered by an equality query on "msg_type". It
// answers as the backend does (check order, error bodies, "\/" escapes) and
// can be told to answer otherwise.
class AppwriteStandIn
{
public:
    struct Ids
    {
        QString project = QStringLiteral("0123456789abcdef0123");
        QString database = QStringLiteral("a1b2c3d4e5f6a7b8c9d0");
        QString configCollection = QStringLiteral("c0c0c0c0c0c0c0c0c0c0");
        QString configDocument = QStringLiteral("d0d0d0d0d0d0d0d0d0d0");
        QString messageCollection = QStringLiteral("e0e0e0e0e0e0e0e0e0e0");
    };

    explicit AppwriteStandIn(LoopbackServer *server);
    AppwriteStandIn(LoopbackServer *server, Ids ids);

    // The configuration document's own attributes (absent: 404 document_not_found).
    std::optional<nlohmann::ordered_json> config;
    // Notice documents' own attributes, in the order the listing returns them.
    QList<nlohmann::ordered_json> notices;
    // When set, answers every read with this instead (errors, odd bodies, delays).
    std::optional<HttpResponse> override;
    // Set-Cookie values added to every answer.
    QList<QByteArray> setCookies;

    QString endpoint() const { return m_server->baseUrl() + QStringLiteral("/v1"); }
    const Ids &ids() const { return m_ids; }
    // Points the program's settings at this stand-in (environment variables).
    void exportSettings() const;

    static QByteArray encode(const nlohmann::ordered_json &value); // compact, "/" as "\/"
    static HttpResponse error(int status, const QString &type, const QString &message);

private:
    HttpResponse answer(const HttpRequest &request);
    nlohmann::ordered_json document(const nlohmann::ordered_json &attributes, const QString &collection,
                                    int index) const;

    LoopbackServer *m_server;
    Ids m_ids;
};
