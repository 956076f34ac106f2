#include "private_session_bus.h"

#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Daemons still running, stopped at exit as well: QtTest ends some runs
// (-datatags, -functions) through exit(), which destroys no test object.
// Never freed, so the list outlives every destructor that may still use it.
static std::vector<std::pair<long, std::string>> &runningDaemons()
{
    static auto *daemons = new std::vector<std::pair<long, std::string>>;
    return *daemons;
}

static void stopDaemon(long pid, const std::string &dir)
{
    kill(pid_t(pid), SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

static void stopRunningDaemons()
{
    for (const auto &[pid, dir] : runningDaemons())
        stopDaemon(pid, dir);
    runningDaemons().clear();
}

// No service folders: nothing of the machine's own is started on demand.
static const char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

PrivateSessionBus::PrivateSessionBus()
{
    QFile config(m_dir.filePath("session.conf"));
    if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0)
        return;
    config.close();
    // The daemon forks into the background after printing its address and pid.
    const QByteArray command = "dbus-daemon --config-file='" + config.fileName().toLocal8Bit() +
                               "' --fork --nosyslog --print-address=1 --print-pid=1";
    FILE *out = popen(command.constData(), "r");
    if (!out)
        return;
    char line[512];
    QByteArray address, pid;
    if (fgets(line, sizeof line, out))
        address = QByteArray(line).trimmed();
    if (fgets(line, sizeof line, out))
        pid = QByteArray(line).trimmed();
    pclose(out);
    if (address.isEmpty() || pid.toLong() <= 0)
        return;
    m_address = address;
    m_pid = pid.toLong();
    static const bool stopAtExit = std::atexit(stopRunningDaemons) == 0;
    (void)stopAtExit;
    runningDaemons().emplace_back(m_pid, m_dir.path().toStdString());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
}

PrivateSessionBus::~PrivateSessionBus()
{
    auto &daemons = runningDaemons();
    for (auto it = daemons.begin(); it != daemons.end(); ++it) {
        if (it->first == m_pid) {
            kill(pid_t(m_pid), SIGTERM); // the folder goes with m_dir
            daemons.erase(it);
            break;
        }
    }
}
