#pragma once
#include "base/stream_address_policy.h"

#include <QByteArray>
#include <QList>
#include <QString>

// libmpv options that hold for one opened file only (a channel's user agent
// and referrer, its chosen audio and subtitle tracks), handed to "loadfile".
struct FileOption
{
    QByteArray name; // a libmpv option name: "user-agent", "referrer", "aid", "sid"
    QString value;
    bool operator==(const FileOption &) const = default;
};
using FileOptions = QList<FileOption>;

// What the player is handed to open a channel: the address libmpv opens and
// the options for that file.
struct FileToOpen
{
    QString address;
    FileOptions options;
    StreamAddressRules rules; // network streams only, unless the link's playlist is a file of the user's
};

// The options argument of libmpv 0.35's "loadfile <url> <flags> <options>":
// name=value pairs joined by commas. Each value is written as %n%value, n
// being its length in bytes, so that commas, quotes and equals signs inside
// a value (user agents have all three) are taken as they are.
inline QByteArray loadfileOptionsArgument(const FileOptions &options)
{
    QByteArray out;
    for (const FileOption &o : options) {
        const QByteArray value = o.value.toUtf8();
        if (!out.isEmpty())
            out += ',';
        out += o.name + "=%" + QByteArray::number(value.size()) + '%' + value;
    }
    return out;
}
