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

// The two reads the program makes. Both throw BackendException for a failed
// request and BackendTypeFailure for an answer of the wrong shape.
class DatabaseService
{
public:
    explicit DatabaseService(BackendClient *client) : m_client(client) {}

    QCoro::Task<RemoteDocument> getDocument();
    QCoro::Task<RemoteDocumentList> listDocuments(QStringList queries);

    // Both take their value to move it: copying JSON recurses per level.
    static RemoteDocument documentFrom(nlohmann::json value);
    static RemoteDocumentList documentListFrom(BackendAnswer answer);

private:
    BackendClient *m_client;
};
