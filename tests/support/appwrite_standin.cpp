/*
 * Answers HTTP requests on a loopback server the way an Appwrite database API would, with one
 * configuration document and a list of notices. Each request goes through answer(), which checks
 * project, route, ids, database and collection in that order and returns the first failure as a
 * JSON error. What passes is built by document() and serialised by encode(). Tests steer the
 * result through the override, config, notices and setCookies members, read anew on each request,
 * and exportSettings() passes the matching ids on through the environment.
 */
#include "appwrite_standin.h"

#include <QRegularExpression>

AppwriteStandIn::AppwriteStandIn(LoopbackServer *server) : AppwriteStandIn(server, Ids()) {}

AppwriteStandIn::AppwriteStandIn(LoopbackServer *server, Ids ids) : m_server(server), m_ids(std::move(ids))
{
    // The handler captures this, so the object must outlive the server's use of it. Cookies are
    // added here, after answer(), so errors and overridden responses carry them too.
    server->setHandler([this](const HttpRequest &r) {
        HttpResponse response = answer(r);
        for (const QByteArray &c : setCookies)
            response.headers.append(qMakePair(QByteArray("Set-Cookie"), c));
        return response;
    });
}

void AppwriteStandIn::exportSettings() const
{
    // These variables are process-wide, so they must be set before the code under test reads them.
    qputenv("TELVANTO_APPWRITE_ENDPOINT", endpoint().toUtf8());
    qputenv("TELVANTO_APPWRITE_PROJECT_ID", m_ids.project.toUtf8());
    qputenv("TELVANTO_APPWRITE_DATABASE_ID", m_ids.database.toUtf8());
    qputenv("TELVANTO_REMOTE_CONFIG_COLLECTION_ID", m_ids.configCollection.toUtf8());
    qputenv("TELVANTO_REMOTE_CONFIG_DOCUMENT_ID", m_ids.configDocument.toUtf8());
    qputenv("TELVANTO_MESSAGE_COLLECTION_ID", m_ids.messageCollection.toUtf8());
}

// Serialises compactly and escapes slashes, so "a/b" goes out as "a\/b", which a JSON parser reads
// back as the same text.
QByteArray AppwriteStandIn::encode(const nlohmann::ordered_json &value)
{
    // "/" only ever stands inside strings in compact JSON.
    return QByteArray::fromStdString(value.dump()).replace("/", "\\/");
}

HttpResponse AppwriteStandIn::error(int status, const QString &type, const QString &message)
{
    // The status is sent twice, as the HTTP status and as "code" in the body.
    nlohmann::ordered_json body = {
        {"message", message.toStdString()}, {"code", status}, {"type", type.toStdString()}, {"version", "1.6.2"}};
    HttpResponse r = HttpResponse::text(encode(body), "application/json; charset=UTF-8", status);
    r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache, no-store, must-revalidate")));
    return r;
}

nlohmann::ordered_json AppwriteStandIn::document(const nlohmann::ordered_json &attributes, const QString &collection,
                                                 int index) const
{
    nlohmann::ordered_json d = attributes;
    // The index is padded to two digits: 3 gives an id ending in "5e03". The configuration
    // document uses 0 and notices start at 1, so their ids differ.
    d["$id"] = QStringLiteral("6700f1a2000b3c4d5e%1").arg(index, 2, 10, QLatin1Char('0')).toStdString();
    d["$createdAt"] = "2024-10-05T08:12:34.567+00:00";
    d["$updatedAt"] = "2024-10-05T08:12:34.567+00:00";
    d["$permissions"] = nlohmann::ordered_json::array({"read(\"any\")"});
    d["$databaseId"] = m_ids.database.toStdString();
    d["$collectionId"] = collection.toStdString();
    return d;
}

HttpResponse AppwriteStandIn::answer(const HttpRequest &request)
{
    // An override skips every check below, even the one for the project header.
    if (override)
        return *override;
    const QByteArray project = request.header("x-appwrite-project");
    if (project.isEmpty())
        return error(401, QStringLiteral("general_access_forbidden"),
                     QStringLiteral("No Appwrite project was specified. Please specify your project ID when "
                                    "initializing your Appwrite SDK."));
    if (QString::fromUtf8(project) != m_ids.project)
        return error(404, QStringLiteral("project_not_found"),
                     QStringLiteral("Project with the requested ID could not be found."));

    // The last group is optional: it stays empty for a list request and holds the document id
    // otherwise.
    static const QRegularExpression route(
        QStringLiteral("^/v1/databases/([^/]+)/collections/([^/]+)/documents(?:/([^/]+))?$"));
    const auto m = route.match(QString::fromUtf8(request.path));
    if (!m.hasMatch() || request.method != "GET")
        return error(404, QStringLiteral("general_route_not_found"),
                     QStringLiteral("The requested route was not found."));
    // An id has 1 to 36 characters and starts with a letter or digit. The loop passes over an
    // empty capture, since a list request has no document id.
    static const QRegularExpression validId(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,35}$"));
    for (int i = 1; i <= 3; ++i)
        if (!m.captured(i).isEmpty() && !validId.match(m.captured(i)).hasMatch())
            return error(400, QStringLiteral("general_argument_invalid"), QStringLiteral("Invalid id"));
    if (m.captured(1) != m_ids.database)
        return error(404, QStringLiteral("database_not_found"), QStringLiteral("Database not found"));
    const QString collection = m.captured(2);
    if (collection != m_ids.configCollection && collection != m_ids.messageCollection)
        return error(404, QStringLiteral("collection_not_found"),
                     QStringLiteral("Collection with the requested ID could not be found."));

    QString wantedType;
    bool filtered = false;
    for (const auto &[name, value] : request.queryItems()) {
        if (!name.startsWith(QLatin1String("queries")))
            continue;
        // With exceptions turned off, malformed JSON yields a discarded value, which becomes a 400
        // here instead of a throw.
        const auto q = nlohmann::json::parse(value.toStdString(), nullptr, false);
        if (q.is_discarded() || !q.is_object())
            return error(400, QStringLiteral("general_query_invalid"), QStringLiteral("Invalid query: Syntax error"));
        if (q.value("attribute", "") != "msg_type")
            return error(400, QStringLiteral("general_query_invalid"),
                         QStringLiteral("Invalid query: Attribute not found in schema: ") +
                             QString::fromStdString(q.value("attribute", "")));
        // Only the first value of an "equal" query filters, and a later such query replaces an
        // earlier one. Other methods on msg_type are accepted without effect.
        if (q.value("method", "") == "equal" && q.contains("values") && q["values"].is_array() &&
            !q["values"].empty() && q["values"][0].is_string()) {
            wantedType = QString::fromStdString(q["values"][0].get<std::string>());
            filtered = true;
        }
    }

    const QString documentId = m.captured(3);
    if (!documentId.isEmpty()) {
        // An unset config gives the same 404 as an unknown id.
        if (collection != m_ids.configCollection || documentId != m_ids.configDocument || !config)
            return error(404, QStringLiteral("document_not_found"),
                         QStringLiteral("Document with the requested ID could not be found."));
        return HttpResponse::text(encode(document(*config, collection, 0)), "application/json; charset=UTF-8");
    }
    // The configuration collection can be read by document id but not listed.
    if (collection != m_ids.messageCollection)
        return error(401, QStringLiteral("user_unauthorized"),
                     QStringLiteral("The current user is not authorized to perform the requested action."));
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    int index = 0;
    for (const auto &n : notices) {
        // Counted before the filter, so a notice keeps its id whatever the query: if the second is
        // filtered out, the third still ends in "03".
        ++index;
        // The contains() test must come first, because operator[] on a const JSON object requires
        // the key to exist.
        if (filtered && (!n.contains("msg_type") || n["msg_type"] != wantedType.toStdString()))
            continue;
        // At most 25 documents are returned, the earliest matches in the order of notices.
        if (documents.size() < 25)
            documents.push_back(document(n, collection, index));
    }
    nlohmann::ordered_json list = {{"total", documents.size()}, {"documents", documents}};
    return HttpResponse::text(encode(list), "application/json; charset=UTF-8");
}
