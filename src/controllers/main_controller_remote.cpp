// Remote configuration, version gate and notices read from the backend.
#include "main_controller.h"

#include "backend/backend_client.h"
#include "backend/database_service.h"
#include "base/debug_log.h"
#include "base/settings.h"
#include "models/json_members.h"
#include "platform/preference_store.h"

#include <QDir>
#include <QStandardPaths>

// Must run before the reads below, which use m_databases without a check. The service is made last
// because it is built on the new client, which by then has its project set.
void MainController::connectBackend()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    delete m_client;
    m_client =
        new BackendClient(Settings::appwriteEndpoint(), QDir(dataFolder).filePath(QStringLiteral("cookies")), this);
    m_client->setProject(Settings::appwriteProjectId());
    m_client->startPreparation();
    m_databases = std::make_unique<DatabaseService>(m_client);
}

// A failed read as the debug log shows it: the backend's message for a
// failed request, or what was read with what was wrong.
static void logFailure(const BackendFailure &failure, const char *whileDoing)
{
    // For a failed request whileDoing is not used: without a message the line reads "Appwrite
    // error: null". Other kinds put whileDoing before what was wrong.
    if (failure.kind == BackendFailure::Kind::Request)
        DebugLog::write(logControllers(),
                        QStringLiteral("Appwrite error: ") + failure.message.value_or(QStringLiteral("null")));
    else
        DebugLog::write(logControllers(), QString::fromUtf8(whileDoing) + failure.message.value_or(QString()));
}

// The awaiting part of each read stays apart from the handling of its answer:
// string literals stay out of coroutine bodies (docs/ARCHITECTURE.md).
QCoro::Task<> MainController::loadRemoteConfiguration()
{
    BackendResult<RemoteDocument> document = co_await m_databases->getDocument();
    applyRemoteConfig(document);
}

// Each failing path logs, falls back to the default model and returns before m_serverChecked is
// set. A version missing from the list is no failure: the document is still taken, with valid set
// to false.
void MainController::applyRemoteConfig(const BackendResult<RemoteDocument> &document)
{
    static const char kWhile[] = "Error fetching remote config: ";
    if (!document) {
        logFailure(document.failure(), kWhile);
        setDefaultRemoteConfig();
        return;
    }
    const nlohmann::json &data = document->data;
    auto version = data.find("version");
    // An absent version, a null one and one of another type all end in the defaults; they differ
    // only in the text logged. A document that is no JSON object lands here too, as find() then
    // returns end().
    if (version == data.end() || !version->is_string()) {
        logFailure(BackendFailure::shape(version == data.end() || version->is_null()
                                             ? "type 'Null' is not a subtype of type 'String' for 'version'"
                                             : "type is not a subtype of type 'String' for 'version'"),
                   kWhile);
        setDefaultRemoteConfig();
        return;
    }
    QStringList validVersions;
    // The member is one comma-separated text: "1.0, 1.1" gives "1.0" and "1.1" once trimmed. The
    // comparison is of whole strings, so "1.1" does not admit "1.1.0".
    for (const QString &piece : exactFromUtf8(version->get_ref<const std::string &>()).split(u','))
        validVersions << piece.trimmed();
    const bool valid = validVersions.contains(this->version());
    // Filled apart from m_remoteModel and assigned only after the last member was read, so a throw
    // halfway leaves no half-read configuration behind.
    RemoteModel model{QStringLiteral("ok"), {}};
    try { // the optional members throw for a value of the wrong type
        model.configuration.devSiteUrl = optionalString(data, "dev_site_url", Settings::defaultSiteUrl());
        model.configuration.updateUrl = optionalString(data, "update_url", Settings::defaultSiteUrl());
        model.configuration.telegramUrl = optionalString(data, "telegram_url", Settings::defaultTelegramUrl());
    } catch (const std::exception &e) {
        DebugLog::write(logControllers(), QString::fromUtf8(kWhile) + QString::fromUtf8(e.what()));
        setDefaultRemoteConfig();
        return;
    }
    model.configuration.valid = valid;
    m_remoteModel = model;
    m_serverChecked = true;
    // This function only lowers the flag. A listed version does not raise it again after an
    // earlier read lowered it.
    if (!valid)
        setIsVersionValid(false);
    DebugLog::write(logControllers(), QStringLiteral("ServerChecked: true"));
    DebugLog::write(logControllers(), QStringLiteral("Current version: ") + this->version());
    DebugLog::write(logControllers(),
                    QStringLiteral("Valid versions: [") + validVersions.join(QStringLiteral(", ")) + u']');
    DebugLog::write(logControllers(),
                    QStringLiteral("Version valid: ") + (valid ? QStringLiteral("true") : QStringLiteral("false")));
}

// Replaces the whole model but leaves m_serverChecked and the version flag as they were.
void MainController::setDefaultRemoteConfig() { m_remoteModel = RemoteModel::defaults(); }

// The type is taken by value: it is needed again after the await, when a caller's reference might
// no longer be valid.
QCoro::Task<> MainController::loadNotices(QString type)
{
    QStringList queries(equal(type));
    BackendResult<RemoteDocumentList> list = co_await m_databases->listDocuments(std::move(queries));
    applyMessageLookup(type, list);
}

// Stores the first document as the current message, then shows it in the way its type asks. Having
// no document counts as a failure here and resets the model, unlike in applyShowMessage().
void MainController::applyMessageLookup(const QString &type, const BackendResult<RemoteDocumentList> &list)
{
    static const char kWhile[] = "Error fetching message: ";
    if (!list || list->documents.isEmpty()) {
        logFailure(list ? BackendFailure::shape("Exception: No message found for the specified type") : list.failure(),
                   kWhile);
        setDefaultMessage();
        return;
    }
    try { // a member of the wrong type throws
        m_messageModel = MessageModel::fromDocument(list->documents.first().data);
    } catch (const std::exception &e) {
        DebugLog::write(logControllers(), QString::fromUtf8(kWhile) + QString::fromUtf8(e.what()));
        setDefaultMessage();
        return;
    }
    // Both handlers read m_messageModel, so it has to be set before this point. For any other type
    // the message is stored and nothing is shown.
    if (type == QLatin1String("message"))
        handleMessageNotification();
    else if (type == QLatin1String("promotion"))
        handlePromoMessage();
}

// Clears the model alone; the message marks and the sidebar stay as they are, which
// handleMessageError() does not leave so.
void MainController::setDefaultMessage() { m_messageModel = MessageModel::empty(); }

void MainController::openMessageDialog(const MessageModel &model, bool dismissible)
{
    // The two entries are added after the model's own, so they win over entries of the same name.
    QVariantMap dialog = model.toVariantMap();
    dialog.insert(QStringLiteral("kind"), int(MessageDialog));
    dialog.insert(QStringLiteral("dismissible"), dismissible);
    openDialog(dialog);
}

// No count is remembered for a promotion, so it opens at each successful lookup while its count is
// above zero.
void MainController::handlePromoMessage()
{
    if (!m_messageModel || m_messageModel->message.count <= 0)
        return;
    openMessageDialog(*m_messageModel, false);
}

// Two stored counts work side by side: msgCount is the last message opened unasked, msgCountBadge
// the last one the user opened. With both at 2 and a count of 3, the unread mark is set and the
// dialog opens once; at the next lookup msgCount is 3, so no dialog opens, but the mark is set
// again until applyShowMessage() stores 3 as the badge count. Any difference counts as new, a
// lower number included.
void MainController::handleMessageNotification()
{
    const qint64 count = m_messageModel ? m_messageModel->message.count : 0;
    if (count > 0) {
        setHasMessage(true);
        if (m_prefs->integer(QStringLiteral("msgCountBadge")) != count)
            setHasUnreadMessage(true);
        update(QStringLiteral("sidebar"));
    }
    if (m_prefs->integer(QStringLiteral("msgCount")) != count && count > 0) {
        m_prefs->setInteger(QStringLiteral("msgCount"), count);
        openMessageDialog(*m_messageModel, false);
    }
}

// The task is not awaited: the read starts within this call and its answer is handled later.
void MainController::showMessageClicked() { showMessage(); }

QCoro::Task<> MainController::showMessage()
{
    QStringList queries(equal(QString::fromLatin1("message")));
    BackendResult<RemoteDocumentList> list = co_await m_databases->listDocuments(std::move(queries));
    applyShowMessage(list);
}

// Answers the user's own request, so the dialog opens even for a message seen before.
void MainController::applyShowMessage(const BackendResult<RemoteDocumentList> &list)
{
    if (!list) {
        logFailure(list.failure(), "Error showing message: ");
        handleMessageError();
        return;
    }
    // An empty list is a valid answer here: the message mark goes, but the model keeps its last
    // content.
    if (list->documents.isEmpty()) {
        DebugLog::write(logControllers(), QStringLiteral("No message found"));
        setHasMessage(false);
        update(QStringLiteral("sidebar"));
        return;
    }
    try { // a member of the wrong type throws
        m_messageModel = MessageModel::fromDocument(list->documents.first().data);
    } catch (const std::exception &e) {
        DebugLog::write(logControllers(), QStringLiteral("Error showing message: ") + QString::fromUtf8(e.what()));
        handleMessageError();
        return;
    }
    const qint64 count = m_messageModel->message.count;
    // A count below 1 means there is nothing to show, though the model has already been replaced.
    if (count < 1) {
        setHasMessage(false);
        update(QStringLiteral("sidebar"));
        return;
    }
    openMessageDialog(*m_messageModel, true);
    // Storing the count is what keeps handleMessageNotification() from setting the unread mark
    // again for the same message.
    if (m_prefs->integer(QStringLiteral("msgCountBadge")) != count) {
        m_prefs->setInteger(QStringLiteral("msgCountBadge"), count);
        setHasUnreadMessage(false);
    }
}

// The flag is lowered before the sidebar is updated, so the update sees the new state. The stored
// counts stay, so a later successful read still knows what was seen.
void MainController::handleMessageError()
{
    m_messageModel = MessageModel::empty();
    setHasMessage(false);
    update(QStringLiteral("sidebar"));
}
