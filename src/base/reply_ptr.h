#pragma once
#include <QNetworkReply>

#include <memory>

// Owns a network reply awaited by a coroutine. QCoro resumes the coroutine
// inside the reply's finished signal, and a reply aborted by a time-out or a
// size limit is still inside abort() at that moment: freeing it there makes
// Qt write to freed memory. So the reply is only cut off from our handlers
// (they may point into the coroutine's frame, which is about to end) and
// left for the event loop to free.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (!reply)
            return;
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->deleteLater();
    }
};

using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;
