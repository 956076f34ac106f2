#include "database_service.h"

#include "app/settings.h"
#include "backend/backend_exception.h"

QString equal(const QString &value)
{
    nlohmann::ordered_json q = nlohmann::ordered_json::object();
    q["method"] = "equal";
    q["attribute"] = "msg_type";
    q["values"] = nlohmann::ordered_json::array({value.toStdString()});
    return QString::fromStdString(q.dump());
}

RemoteDocument DatabaseService::documentFrom(nlohmann::json value)
{
    if (!value.is_object())
        throw BackendTypeFailure("type is not a subtype of type 'Map<String, dynamic>'");
    if (auto it = value.find("$permissions"); it != value.end() && !it->is_array())
        throw BackendTypeFailure("type of '$permissions' is not a subtype of type 'List<dynamic>'");
    return {std::move(value)}; // moved: copying a deep value recurses
}

RemoteDocumentList DatabaseService::documentListFrom(BackendAnswer answer)
{
    if (!answer.isJson || !answer.json.is_object())
        throw BackendTypeFailure("type is not a subtype of type 'Map<String, dynamic>'");
    auto &body = answer.json;
    auto total = body.find("total");
    if (total == body.end() || !total->is_number_integer())
        throw BackendTypeFailure("type of 'total' is not a subtype of type 'int'");
    auto documents = body.find("documents");
    if (documents == body.end() || !documents->is_array())
        throw BackendTypeFailure("type of 'documents' is not a subtype of type 'List<dynamic>'");
    RemoteDocumentList list;
    list.total = total->get<qint64>();
    for (auto &d : *documents)
        list.documents << documentFrom(std::move(d));
    return list;
}

QCoro::Task<RemoteDocument> DatabaseService::getDocument()
{
    const QString path = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                             .arg(Settings::appwriteDatabaseId(), Settings::remoteConfigCollectionId(),
                                  Settings::remoteConfigDocumentId());
    QList<QPair<QString, QVariant>> params{{QString::fromLatin1("queries"), QVariant()}};
    BackendAnswer answer = co_await m_client->get(path, std::move(params));
    if (!answer.isJson)
        throwTypeFailure("type 'String' is not a subtype of type 'Map<String, dynamic>'");
    co_return documentFrom(std::move(answer.json));
}

QCoro::Task<RemoteDocumentList> DatabaseService::listDocuments(QStringList queries)
{
    const QString path = QStringLiteral("/databases/%1/collections/%2/documents")
                             .arg(Settings::appwriteDatabaseId(), Settings::messageCollectionId());
    QList<QPair<QString, QVariant>> params{{QString::fromLatin1("queries"), queries}};
    BackendAnswer answer = co_await m_client->get(path, std::move(params));
    co_return documentListFrom(std::move(answer));
}
