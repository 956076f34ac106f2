// Notices read from the backend: the promotion and the message, the
// sidebar's notice button and badge, and the counters that remember them.
#include "remote_controller.h"

#include "backend/database_service.h"
#include "base/debug_log.h"
#include "controllers/dialog_request.h"
#include "platform/preference_store.h"

// The type is taken by value because it is read again after the wait, when a caller's string may
// be gone.
QCoro::Task<> RemoteController::loadNotices(QString type)
{
    QStringList queries(equal(type));
    BackendResult<RemoteDocumentList> list = co_await m_databases->listDocuments(std::move(queries));
    if (!m_closing)
        applyMessageLookup(type, list);
}

// Both kinds of notice are stored in the one m_messageModel, so a later answer replaces an earlier
// one. The handler is called straight after the store, before another answer can come between. An
// empty list is treated as a failed read.
void RemoteController::applyMessageLookup(const QString &type, const BackendResult<RemoteDocumentList> &list)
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
    // Any other type is stored but shows nothing.
    if (type == QLatin1String("message"))
        handleMessageNotification();
    else if (type == QLatin1String("promotion"))
        handlePromoMessage();
}

void RemoteController::setDefaultMessage() { m_messageModel = MessageModel::empty(); }

void RemoteController::openMessageDialog(const MessageModel &model, bool dismissible)
{
    QVariantMap dialog = model.toVariantMap();
    dialog.insert(QStringLiteral("kind"), int(DialogRequest::MessageDialog));
    dialog.insert(QStringLiteral("dismissible"), dismissible);
    openDialog(dialog);
}

// The count acts as a switch here: zero or less shows nothing. No counter is saved for a
// promotion, so it opens on each successful lookup.
void RemoteController::handlePromoMessage()
{
    if (!m_messageModel || m_messageModel->message.count <= 0)
        return;
    openMessageDialog(*m_messageModel, false);
}

// Two stored counters are compared with the notice's count. msgCount remembers what was opened
// automatically, msgCountBadge what the user opened from the sidebar. With both at 3 and a count
// of 4, the badge is set and the dialog opens once; the next lookup with 4 opens nothing, but the
// badge counter still differs until applyShowMessage stores 4. Needs the store from setStore.
void RemoteController::handleMessageNotification()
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

void RemoteController::showMessageClicked() { showMessage(); }

QCoro::Task<> RemoteController::showMessage()
{
    QStringList queries(equal(QString::fromLatin1("message")));
    BackendResult<RemoteDocumentList> list = co_await m_databases->listDocuments(std::move(queries));
    if (!m_closing)
        applyShowMessage(list);
}

// A click reads the notice again instead of showing the stored one, so a notice withdrawn since
// then hides its button here.
void RemoteController::applyShowMessage(const BackendResult<RemoteDocumentList> &list)
{
    if (!list) {
        logFailure(list.failure(), "Error showing message: ");
        handleMessageError();
        return;
    }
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
    if (count < 1) {
        setHasMessage(false);
        update(QStringLiteral("sidebar"));
        return;
    }
    openMessageDialog(*m_messageModel, true);
    // Opening the dialog counts as reading: the count is stored, so the next lookup with the same
    // count sets no badge.
    if (m_prefs->integer(QStringLiteral("msgCountBadge")) != count) {
        m_prefs->setInteger(QStringLiteral("msgCountBadge"), count);
        setHasUnreadMessage(false);
    }
}

// Hides the button but leaves the stored counters alone, so a failed read does not mark a notice
// as seen.
void RemoteController::handleMessageError()
{
    m_messageModel = MessageModel::empty();
    setHasMessage(false);
    update(QStringLiteral("sidebar"));
}
