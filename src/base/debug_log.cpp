#include "debug_log.h"

#include <cstdio>

namespace DebugLog {

static void toStderr(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

static Sink &sink()
{
    static Sink current = toStderr;
    return current;
}

void write(const QLoggingCategory &category, const QString &line)
{
    if (category.isInfoEnabled() && sink())
        sink()(line);
}

void setSink(Sink s) { sink() = std::move(s); }

void muteUnlessRequested()
{
    if (qgetenv("TELVANTO_DEBUG") == "1")
        setSink(toStderr);
    else
        setSink([](const QString &) {});
}

} // namespace DebugLog
