/*
 * Reads a playlist file on Qt's global thread pool and hands the parsed result to the awaiting
 * coroutine. read starts the job and awaits its future; readNow opens the file, checks its size,
 * reads it whole, inflates and parses it. A step that fails returns a result without items but
 * with the error.
 */
#include "playlist_file.h"

#include "base/memory_release.h"
#include "playlist/playlist_body.h"

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QCoro/QCoroFuture>
#include <memory>

namespace PlaylistFile {
namespace {
PlaylistResult readNow(const QString &path)
{
    PlaylistResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Checked before anything is read, and only for the bytes on disk; inflateIfCompressed applies
    // the limit again to what they inflate to.
    if (file.size() > kLargestFile) {
        result.error = QString::fromUtf8("the file is larger than %1 MB").arg(kLargestFile >> 20);
        return result;
    }
    QByteArray body = file.readAll();
    file.close();
    if (!inflateIfCompressed(&body, &result.error))
        return result;
    // Files name no charset: UTF-8, as a download without one.
    result.items = parsePlaylistBody(body, QByteArray(), nullptr, &result.error, &result.headers, &result.guide);
    body = QByteArray();
    returnFreedMemory();
    return result;
}

QFuture<PlaylistResult> readInBackground(const QString &path)
{
    // A QPromise can only be moved; sharing it makes the job copyable and keeps the promise alive
    // until the job has finished.
    auto promise = std::make_shared<QPromise<PlaylistResult>>();
    QFuture<PlaylistResult> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(readNow(path));
        promise->finish();
    });
    return future;
}
} // namespace

QCoro::Task<PlaylistResult> read(QString path)
{
    // Made outside the co_await: g++ 12 frees a lambda's captures made inside one twice.
    QFuture<PlaylistResult> reading = readInBackground(path);
    co_return co_await reading;
}
} // namespace PlaylistFile
