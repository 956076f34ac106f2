// Remote configuration and the version gate it sets.
#include "remote_controller.h"

#include "backend/backend_client.h"
#include "backend/database_service.h"
#include "base/assign_if_changed.h"
#include "base/settings.h"
#include "base/debug_log.h"
#include "controllers/controller_registry.h"
#include "models/json_members.h"
#include "platform/preference_store.h"

#include <QDesktopServices>
#include <QDir>
#include <QJSEngine>
#include <QStandardPaths>

// The client made here has an empty cookie path and no project set. connectBackend replaces it and
// creates m_databases, which is null until then.
RemoteController::RemoteController(QObject *parent)
    : Controller(parent),
      m_client(new BackendClient(Settings::appwriteEndpoint(), QString(), this))
{
    // The default opener passes the link to the desktop and returns its answer; setUrlOpener can
    // replace it.
    m_urlOpener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

RemoteController::~RemoteController()
{
    // Lookups still waiting end here, while everything they touch is alive;
    // they see m_closing and change nothing.
    m_closing = true;
    if (m_client)
        m_client->abortPending();
}

RemoteController *RemoteController::create(QQmlEngine *, QJSEngine *)
{
    return ControllerRegistry::forQml<RemoteController>();
}

// A failed read as the debug log shows it: the backend's message for a
// failed request, or what was read with what was wrong.
void RemoteController::logFailure(const BackendFailure &failure, const char *whileDoing)
{
    if (failure.kind == BackendFailure::Kind::Request)
        DebugLog::write(logControllers(),
                        QStringLiteral("Appwrite error: ") + failure.message.value_or(QStringLiteral("null")));
    else
        DebugLog::write(logControllers(), QString::fromUtf8(whileDoing) + failure.message.value_or(QString()));
}

void RemoteController::readPackageInfo() { m_packageInfo = PackageInfo::current(); }

// Works before readPackageInfo has run too: the package information is then read for this one call
// and not kept.
QString RemoteController::version() const
{
    return m_packageInfo ? m_packageInfo->version : PackageInfo::current().version;
}

// Must run before loadRemoteConfiguration, loadNotices or showMessage, which use m_databases
// without checking it for null.
void RemoteController::connectBackend()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    delete m_client;
    m_client =
        new BackendClient(Settings::appwriteEndpoint(), QDir(dataFolder).filePath(QStringLiteral("cookies")), this);
    m_client->setProject(Settings::appwriteProjectId());
    m_client->startPreparation();
    // The service is made last because it is built on the new client; one built on the client
    // deleted above would point to freed memory.
    m_databases = std::make_unique<DatabaseService>(m_client);
}

// The awaiting part of each read stays apart from the handling of its answer:
// string literals stay out of coroutine bodies (docs/ARCHITECTURE.md).
QCoro::Task<> RemoteController::loadRemoteConfiguration()
{
    BackendResult<RemoteDocument> document = co_await m_databases->getDocument();
    if (!m_closing)
        applyRemoteConfig(document);
}

// Every failure ends in the default configuration and returns before m_serverChecked and the
// version gate are touched. A backend that cannot be reached, or that answers with a malformed
// document, therefore does not mark this version as invalid.
void RemoteController::applyRemoteConfig(const BackendResult<RemoteDocument> &document)
{
    static const char kWhile[] = "Error fetching remote config: ";
    if (!document) {
        logFailure(document.failure(), kWhile);
        setDefaultRemoteConfig();
        return;
    }
    const nlohmann::json &data = document->data;
    auto version = data.find("version");
    // A missing member and one of the wrong type are both refused here, since get_ref below throws
    // for a value that is not a string and stands outside the try block.
    if (version == data.end() || !version->is_string()) {
        logFailure(BackendFailure::shape(version == data.end() || version->is_null()
                                             ? "type 'Null' is not a subtype of type 'String' for 'version'"
                                             : "type is not a subtype of type 'String' for 'version'"),
                   kWhile);
        setDefaultRemoteConfig();
        return;
    }
    // The member is a comma-separated list. "1.0, 1.1" gives "1.0" and "1.1", and the running
    // version must equal one of them exactly: "1.1.0" would not match.
    QStringList validVersions;
    for (const QString &piece : exactFromUtf8(version->get_ref<const std::string &>()).split(u','))
        validVersions << piece.trimmed();
    const bool valid = validVersions.contains(this->version());
    // Filled as a local value and stored only when complete, so an exception halfway leaves no
    // mixed configuration in m_remoteModel.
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
    // The gate is only ever closed here. m_isVersionValid starts as true, and a later valid answer
    // does not set it back.
    if (!valid)
        setIsVersionValid(false);
    DebugLog::write(logControllers(), QStringLiteral("ServerChecked: true"));
    DebugLog::write(logControllers(), QStringLiteral("Current version: ") + this->version());
    DebugLog::write(logControllers(),
                    QStringLiteral("Valid versions: [") + validVersions.join(QStringLiteral(", ")) + u']');
    DebugLog::write(logControllers(),
                    QStringLiteral("Version valid: ") + (valid ? QStringLiteral("true") : QStringLiteral("false")));
}

void RemoteController::setDefaultRemoteConfig() { m_remoteModel = RemoteModel::defaults(); }

void RemoteController::openDialog(const QVariantMap &dialog) { emit dialogRequested(dialog); }

// The signal goes out only when assignIfChanged reports a change, so setting the same value again
// does not notify QML. The two setters below work the same way.
void RemoteController::setIsVersionValid(bool v)
{
    if (assignIfChanged(m_isVersionValid, v))
        emit isVersionValidChanged();
}

void RemoteController::setHasMessage(bool v)
{
    if (assignIfChanged(m_hasMessage, v))
        emit hasMessageChanged();
}

void RemoteController::setHasUnreadMessage(bool v)
{
    if (assignIfChanged(m_hasUnreadMessage, v))
        emit hasUnreadMessageChanged();
}
