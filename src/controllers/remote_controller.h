#pragma once
#include "base/package_info.h"
#include "controllers/controller.h"
#include "models/message_model.h"
#include "models/remote_model.h"

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class BackendClient;
class DatabaseService;
struct RemoteDocument;
struct RemoteDocumentList;
struct BackendFailure;
template<typename T> class BackendResult;
class PreferenceStore;
class QQmlEngine;
class QJSEngine;
class QUrl;

// The hosted side of the program: the backend client, the remote
// configuration and the version gate it sets, the notices and their
// counters, and the outside links with their error dialogs.
//
// Its start-up steps belong to the main controller's start (package
// information, the preference store it is handed, the backend client, the
// configuration the channel list waits for), which calls them in their
// documented order; the notice lookups are started by HomeController.
class RemoteController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isVersionValid READ isVersionValid NOTIFY isVersionValidChanged FINAL)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY hasMessageChanged FINAL)
    Q_PROPERTY(bool hasUnreadMessage READ hasUnreadMessage NOTIFY hasUnreadMessageChanged FINAL)
    Q_PROPERTY(QString version READ version CONSTANT FINAL)

public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit RemoteController(QObject *parent);
    ~RemoteController() override;
    static RemoteController *create(QQmlEngine *, QJSEngine *);

    // --- state (see the field list of the controller) ---
    const std::optional<PackageInfo> &packageInfo() const { return m_packageInfo; }
    QString version() const;
    PreferenceStore *prefs() const { return m_prefs; }
    BackendClient *client() const { return m_client; }
    DatabaseService *databases() const { return m_databases.get(); }
    bool serverChecked() const { return m_serverChecked; }
    bool isVersionValid() const { return m_isVersionValid; }
    const std::optional<RemoteModel> &remoteModel() const { return m_remoteModel; }
    const std::optional<MessageModel> &messageModel() const { return m_messageModel; }
    bool hasMessage() const { return m_hasMessage; }
    bool hasUnreadMessage() const { return m_hasUnreadMessage; }

    // --- start-up steps, in the order the main controller's start calls them ---
    void readPackageInfo();
    // The store the notice counters are kept in; its owner hands it over.
    void setStore(PreferenceStore *prefs) { m_prefs = prefs; }
    void connectBackend();
    QCoro::Task<> loadRemoteConfiguration(); // never fails: defaults on any error
    void setDefaultRemoteConfig();

    // --- notices ---
    QCoro::Task<> loadNotices(QString type);
    void setDefaultMessage();
    void handlePromoMessage();
    void handleMessageNotification();
    Q_INVOKABLE void showMessageClicked();
    QCoro::Task<> showMessage();
    void handleMessageError();

    // --- outside links ---
    Q_INVOKABLE void downloadUpdate();
    Q_INVOKABLE void showDevSite();
    Q_INVOKABLE void sendEmail();
    Q_INVOKABLE void openTelegram();
    Q_INVOKABLE void openLink(const QString &link); // a notice's button
    // Opens an outside link when its scheme is http or https; otherwise, or
    // when the opener refuses, shows the error dialog with failureText.
    QCoro::Task<bool> openExternalLink(QString link, QString failureText);

    // Sets what the link opener answers; tests replace the system's.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    void openDialog(const QVariantMap &dialog);

signals:
    void isVersionValidChanged();
    void hasMessageChanged();
    void hasUnreadMessageChanged();
    void dialogRequested(const QVariantMap &dialog);

private:
    void setIsVersionValid(bool v);
    void setHasMessage(bool v);
    void setHasUnreadMessage(bool v);
    void openMessageDialog(const MessageModel &model, bool dismissible);
    void applyRemoteConfig(const BackendResult<RemoteDocument> &document);
    void applyMessageLookup(const QString &type, const BackendResult<RemoteDocumentList> &list);
    void applyShowMessage(const BackendResult<RemoteDocumentList> &list);
    // A failed read as the debug log shows it: the backend's message for a
    // failed request, or what was read with what was wrong.
    static void logFailure(const BackendFailure &failure, const char *whileDoing);

    // Fields, in the controller's documented order (docs/ARCHITECTURE.md, "Controllers' fields").
    std::optional<PackageInfo> m_packageInfo;
    PreferenceStore *m_prefs = nullptr; // the main controller's, which frees it
    BackendClient *m_client = nullptr;
    std::unique_ptr<DatabaseService> m_databases;
    bool m_serverChecked = false;
    bool m_isVersionValid = true;
    std::optional<RemoteModel> m_remoteModel;
    std::optional<MessageModel> m_messageModel;
    bool m_hasMessage = false;
    bool m_hasUnreadMessage = false;
    UrlOpener m_urlOpener;
    bool m_closing = false; // set by the destructor: answers that come after change nothing
};
