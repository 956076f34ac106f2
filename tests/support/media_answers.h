#pragma once
// The stream answers of a loopback media server over a folder of test
// media (test_media.h): files by path, and streams that break as real
// ones do.
#include "loopback_server.h"

#include <QFile>
#include <QString>

namespace MediaAnswers {

// /html: a web page instead of a stream;
// /stall/<list>: the list and its first segment, then no answer at all;
// /vanish/<list>: the list and its first segment, then 404s;
// any other path: the file of that name under `folder`, or 404.
// The HLS lists of /stall/ and /vanish/ are those under `folder`/hls.
inline HttpResponse answer(const HttpRequest &r, const QString &folder)
{
    HttpResponse file;
    if (r.path == "/html")
        return HttpResponse::text("<!doctype html><html><body>Welcome</body></html>", "text/html");
    for (const QByteArray &prefix : {QByteArray("/stall/"), QByteArray("/vanish/")}) {
        if (!r.path.startsWith(prefix))
            continue;
        if (r.path.endsWith("index.m3u8") || r.path.endsWith("seg0.ts")) {
            file.filePath = folder + "/hls/" + QString::fromUtf8(r.path.mid(prefix.size()));
            return file;
        }
        if (prefix == "/vanish/")
            return HttpResponse::notFound();
        file.neverAnswer = true;
        return file;
    }
    file.filePath = folder + QString::fromUtf8(r.path);
    return QFile::exists(file.filePath) ? file : HttpResponse::notFound();
}

} // namespace MediaAnswers
