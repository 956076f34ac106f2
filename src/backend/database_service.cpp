/*
 * Builds the document requests, sends them through the shared client and turns the answers into
 * typed results. A failed request is handed on unchanged, while the static parsers check each
 * answer's shape before anything is taken from it. JSON is moved from the answer into the result
 * all the way.
 */
#include "database_service.h"

#include "base/settings.h"

// The ordered JSON type keeps the keys as inserted, where the plain one would sort them.
// equal("news") gives {"method":"equal","attribute":"msg_type","values":["news"]}.
QString equal(const QString &value)
{
    nlohmann::ordered_json q = nlohmann::ordered_json::object();
    q["method"] = "equal";
    q["attribute"] = "msg_type";
    q["values"] = nlohmann::ordered_json::array({value.toStdString()});
    return QString::fromStdString(q.dump());
}

static BackendFailure notAMap()
{
    return BackendFailure::shape("type is not a subtype of type 'Map<String, dynamic>'");
}

static BackendFailure textNotAMap()
{
    return BackendFailure::shape("type 'String' is not a subtype of type 'Map<String, dynamic>'");
}

BackendResult<RemoteDocument> DatabaseService::documentFrom(nlohmann::json value)
{
    if (!value.is_object())
        return notAMap();
    // A document without this field passes; one where it is present but null or of another type
    // does not.
    if (auto it = value.find("$permissions"); it != value.end() && !it->is_array())
        return BackendFailure::shape("type of '$permissions' is not a subtype of type 'List<dynamic>'");
    return RemoteDocument{std::move(value)}; // moved: copying a deep value recurses
}

BackendResult<RemoteDocumentList> DatabaseService::documentListFrom(BackendAnswer answer)
{
    if (!answer.isJson || !answer.json.is_object())
        return notAMap();
    auto &body = answer.json;
    auto total = body.find("total");
    // A total written as 3.0 is a floating-point number and fails here. The total is not compared
    // with the number of documents received.
    if (total == body.end() || !total->is_number_integer())
        return BackendFailure::shape("type of 'total' is not a subtype of type 'int'");
    auto documents = body.find("documents");
    if (documents == body.end() || !documents->is_array())
        return BackendFailure::shape("type of 'documents' is not a subtype of type 'List<dynamic>'");
    RemoteDocumentList list;
    list.total = total->get<qint64>();
    for (auto &d : *documents) {
        BackendResult<RemoteDocument> document = documentFrom(std::move(d));
        // One malformed document fails the whole list; no partial list is returned.
        if (!document)
            return document.failure();
        list.documents << std::move(document.value());
    }
    return list;
}

QCoro::Task<BackendResult<RemoteDocument>> DatabaseService::getDocument()
{
    // The three ids are filled in by one call, so a percent sign and digit inside an id is not
    // taken for a placeholder.
    const QString path = QString::fromUtf8("/databases/%1/collections/%2/documents/%3")
                             .arg(Settings::appwriteDatabaseId(), Settings::remoteConfigCollectionId(),
                                  Settings::remoteConfigDocumentId());
    // An invalid value is dropped by the client, so this request carries no queries.
    QList<QPair<QString, QVariant>> params{{QString::fromLatin1("queries"), QVariant()}};
    BackendResult<BackendAnswer> answer = co_await m_client->get(path, std::move(params));
    if (!answer)
        co_return answer.failure();
    // Checked here because a text answer leaves the JSON member null, which documentFrom would
    // report with the less exact message.
    if (!answer->isJson)
        co_return textNotAMap();
    co_return documentFrom(std::move(answer->json));
}

QCoro::Task<BackendResult<RemoteDocumentList>> DatabaseService::listDocuments(QStringList queries)
{
    const QString path = QString::fromUtf8("/databases/%1/collections/%2/documents")
                             .arg(Settings::appwriteDatabaseId(), Settings::messageCollectionId());
    // The list goes out as one "queries[]" parameter per element.
    QList<QPair<QString, QVariant>> params{{QString::fromLatin1("queries"), queries}};
    BackendResult<BackendAnswer> answer = co_await m_client->get(path, std::move(params));
    if (!answer)
        co_return answer.failure();
    co_return documentListFrom(std::move(answer.value()));
}
