/*
 * Posts one feedback message as JSON and reports progress through the state property. An attempt
 * goes from Sending to Sent or Failed, and an empty message goes straight to Failed without
 * touching the network. post() also returns the outcome to a caller that awaits it.
 */
#include "feedback_service.h"

#include "base/package_info.h"
#include "base/reply_limits.h"
#include "base/reply_ptr.h"
#include "base/settings.h"

#include <QNetworkReply>
#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>

FeedbackService::FeedbackService(QObject *parent) : QObject(parent) { m_network.setAutoDeleteReplies(false); }

// Both members are set before the one signal they share, so a listener never sees a new state with
// an old text. Leaving out the error clears the previous one.
void FeedbackService::setState(State state, const QString &error)
{
    m_state = state;
    m_errorText = error;
    emit stateChanged();
}

void FeedbackService::reset() { setState(Idle); }

// The returned task is dropped, but the coroutine has already started and runs on to its end.
// post() takes its strings by value because it outlives this call.
void FeedbackService::send(const QString &message, const QString &email) { post(message, email); }

QCoro::Task<bool> FeedbackService::post(QString message, QString email)
{
    if (message.trimmed().isEmpty()) {
        setState(Failed, tr("Please write a message first."));
        co_return false;
    }
    setState(Sending);
    const PackageInfo info = PackageInfo::current();
    nlohmann::ordered_json body = {{"projectId", Settings::feedbackProjectId().toStdString()},
                                   {"message", message.toStdString()},
                                   {"email", email.trimmed().toStdString()},
                                   {"app", info.appName.toStdString()},
                                   {"version", info.version.toStdString()}};
    QNetworkRequest request{QUrl(Settings::feedbackEndpoint())};
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("authorization", "Bearer " + Settings::feedbackSecret().toUtf8());
    ReplyPtr reply(m_network.post(request, QByteArray::fromStdString(body.dump())));
    ReplyLimits limits(reply.get(), kLimits);
    co_await reply.get();
    // Status 0 stands for no usable answer: a limit ran out, or no HTTP status arrived, where the
    // missing attribute converts to 0. It selects the "could not reach" text below, while 503
    // would be named in the other.
    const int status = limits.expired() ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        setState(Sent);
        co_return true;
    }
    setState(Failed, status ? tr("The feedback service answered %1. Please try again later.").arg(status)
                            : tr("Could not reach the feedback service. Please try again later."));
    co_return false;
}
