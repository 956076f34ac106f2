#pragma once
#include "backend/backend_client.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// One document as the backend returned it: its attributes and system fields.
struct RemoteDocument
{
    nlohmann::json data;
};

struct RemoteDocumentList
{
    qint64 total = 0;
    QList<RemoteDocument> documents;
};

// The equality query on "msg_type", in the backend's compact text form.
QString equal(const QString &value);

// The two reads the program makes. A failed request is a failure of kind
// Request, an answer of the wrong shape one of kind Shape.
class DatabaseService
{
public:
    explicit DatabaseService(BackendClient *client) : m_client(client) {}

    QCoro::Task<BackendResult<RemoteDocument>> getDocument();
    QCoro::Task<BackendResult<RemoteDocumentList>> listDocuments(QStringList queries);

    // Both take their value to move it: copying JSON recurses per level.
    static BackendResult<RemoteDocument> documentFrom(nlohmann::json value);
    static BackendResult<RemoteDocumentList> documentListFrom(BackendAnswer answer);

private:
    BackendClient *m_client;
};
