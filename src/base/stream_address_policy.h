#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

// Which stream addresses reach libmpv. A playlist from the internet names
// its channels, and libmpv opens far more than network streams: local
// files and folders, "av://" devices and filter graphs (which can write
// files), "edl://", "fd://", "memory://", "concat:" and so on. So an
// address opens only when it is a network stream: a scheme from a short
// list, "://", and a host.
struct StreamAddressRules
{
    // Local media (file:// and absolute paths), for a playlist the user
    // chose on this machine. No such playlist exists yet: every channel
    // comes from a download and keeps the default.
    bool localMedia = false;
};

struct StreamAddressVerdict
{
    QString address; // what to hand to libmpv (scheme in lower case); empty when refused
    QString refusal; // why not, when refused
    bool allowed() const { return refusal.isEmpty(); }
};

namespace StreamAddressPolicy {
// The network schemes a channel may use, lower case.
const QStringList &networkSchemes();
// `address` is the link without its "|Name=value" headers.
StreamAddressVerdict check(QStringView address, StreamAddressRules rules = {});
} // namespace StreamAddressPolicy
