// Remote configuration, version gate and notices read from the backend.
#include "main_controller.h"

#include "app/debug_log.h"
#include "app/settings.h"
#include "backend/backend_client.h"
#include "backend/backend_exception.h"
#include "backend/database_service.h"
#include "models/json_members.h"
#include "platform/preference_store.h"

#include <QDir>
#include <QStandardPaths>

void MainController::initAppwrite()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    delete m_client;
    m_client = new BackendClient(Settings::appwriteEndpoint(),
                                 QDir(dataFolder).filePath(QString::fromUtf8("cookies")), this);
    m_client->setProject(Settings::appwriteProjectId());
    m_client->startPreparation();
    m_databases = std::make_unique<DatabaseService>(m_client);
}

static QString failureText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The awaiting part of each read stays apart from the handling of its answer:
// g++ 12 miscompiles some literals inside coroutine bodies.
QCoro::Task<> MainController::fetchRemoteDB()
{
    std::exception_ptr failure;
    RemoteDocument document;
    try {
        document = co_await m_databases->getDocument();
    } catch (...) {
        failure = std::current_exception();
    }
    applyRemoteConfig(document, failure);
}

void MainController::applyRemoteConfig(const RemoteDocument &document, std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        const nlohmann::json &data = document.data;
        auto version = data.find("version");
        if (version == data.end() || !version->is_string())
            throwTypeFailure(version == data.end() || version->is_null()
                                 ? "type 'Null' is not a subtype of type 'String' for 'version'"
                                 : "type is not a subtype of type 'String' for 'version'");
        QStringList validVersions;
        for (const QString &piece : exactFromUtf8(version->get_ref<const std::string &>()).split(u','))
            validVersions << piece.trimmed();
        const bool valid = validVersions.contains(this->version());
        RemoteModel model{QStringLiteral("ok"), {}};
        model.message.devSiteUrl = optionalString(data, "dev_site_url", Settings::defaultSiteUrl());
        model.message.updateUrl = optionalString(data, "update_url", Settings::defaultSiteUrl());
        model.message.telegramUrl = optionalString(data, "telegram_url", Settings::defaultTelegramUrl());
        model.message.valid = valid;
        m_remoteModel = model;
        m_serverChecked = true;
        if (!valid)
            setIsVersionValid(false);
        DebugLog::write(QStringLiteral("ServerChecked: true"));
        DebugLog::write(QStringLiteral("Current version: ") + this->version());
        DebugLog::write(QStringLiteral("Valid versions: [") + validVersions.join(QStringLiteral(", ")) + u']');
        DebugLog::write(QStringLiteral("Version valid: ") +
                        (valid ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const BackendException &e) {
        DebugLog::write(QStringLiteral("Appwrite error: ") + e.message.value_or(QStringLiteral("null")));
        setDefaultRemoteConfig();
    } catch (const std::exception &e) {
        DebugLog::write(QStringLiteral("Error fetching remote config: ") + failureText(e));
        setDefaultRemoteConfig();
    }
}

void MainController::setDefaultRemoteConfig() { m_remoteModel = RemoteModel::defaults(); }

QCoro::Task<> MainController::fetchMessageDB(QString type)
{
    std::exception_ptr failure;
    RemoteDocumentList list;
    try {
        QStringList queries(equal(type));
        list = co_await m_databases->listDocuments(std::move(queries));
    } catch (...) {
        failure = std::current_exception();
    }
    applyMessageLookup(type, list, failure);
}

void MainController::applyMessageLookup(const QString &type, const RemoteDocumentList &list,
                                        std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        if (list.documents.isEmpty())
            throwFailure("Exception: No message found for the specified type");
        m_messageModel = MessageModel::fromDocument(list.documents.first().data);
        if (type == QLatin1String("message"))
            handleMessageNotification();
        else if (type == QLatin1String("promotion"))
            handlePromoMessage();
    } catch (const BackendException &e) {
        DebugLog::write(QStringLiteral("Appwrite error: ") + e.message.value_or(QStringLiteral("null")));
        setDefaultMessage();
    } catch (const std::exception &e) {
        DebugLog::write(QStringLiteral("Error fetching message: ") + failureText(e));
        setDefaultMessage();
    }
}

void MainController::setDefaultMessage() { m_messageModel = MessageModel::empty(); }

void MainController::openMessageDialog(const MessageModel &model, bool dismissible)
{
    QVariantMap dialog = model.toVariantMap();
    dialog.insert(QString::fromUtf8("kind"), QString::fromUtf8("message"));
    dialog.insert(QString::fromUtf8("dismissible"), dismissible);
    openDialog(dialog);
}

void MainController::handlePromoMessage()
{
    if (!m_messageModel || m_messageModel->message.count <= 0)
        return;
    openMessageDialog(*m_messageModel, false);
}

void MainController::handleMessageNotification()
{
    const qint64 count = m_messageModel ? m_messageModel->message.count : 0;
    if (count > 0) {
        setHasMessage(true);
        if (m_prefs->integer(QString::fromUtf8("msgCountBadge")) != count)
            setHasUnreadMessage(true);
        update(QString::fromUtf8("sidebar"));
    }
    if (m_prefs->integer(QString::fromUtf8("msgCount")) != count && count > 0) {
        m_prefs->setInteger(QString::fromUtf8("msgCount"), count);
        openMessageDialog(*m_messageModel, false);
    }
}

void MainController::showMessageClicked() { showMessage(); }

QCoro::Task<> MainController::showMessage()
{
    std::exception_ptr failure;
    RemoteDocumentList list;
    try {
        QStringList queries(equal(QString::fromLatin1("message")));
        list = co_await m_databases->listDocuments(std::move(queries));
    } catch (...) {
        failure = std::current_exception();
    }
    applyShowMessage(list, failure);
}

void MainController::applyShowMessage(const RemoteDocumentList &list, std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        if (list.documents.isEmpty()) {
            DebugLog::write(QStringLiteral("No message found"));
            setHasMessage(false);
            update(QStringLiteral("sidebar"));
            return;
        }
        m_messageModel = MessageModel::fromDocument(list.documents.first().data);
        const qint64 count = m_messageModel->message.count;
        if (count < 1) {
            setHasMessage(false);
            update(QStringLiteral("sidebar"));
            return;
        }
        openMessageDialog(*m_messageModel, true);
        if (m_prefs->integer(QStringLiteral("msgCountBadge")) != count) {
            m_prefs->setInteger(QStringLiteral("msgCountBadge"), count);
            setHasUnreadMessage(false);
        }
    } catch (const BackendException &e) {
        DebugLog::write(QStringLiteral("Appwrite error: ") + e.message.value_or(QStringLiteral("null")));
        handleMessageError();
    } catch (const std::exception &e) {
        DebugLog::write(QStringLiteral("Error showing message: ") + failureText(e));
        handleMessageError();
    }
}

void MainController::handleMessageError()
{
    m_messageModel = MessageModel::empty();
    setHasMessage(false);
    update(QString::fromUtf8("sidebar"));
}
