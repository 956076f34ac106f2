#include "headless_weston.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
const char kSocket[] = "telvanto-test";
}

HeadlessWeston::~HeadlessWeston()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

bool HeadlessWeston::installed() { return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty(); }

QString HeadlessWeston::start(QSize output)
{
    if (!m_runtime.isValid())
        return QStringLiteral("no runtime folder for weston");
    m_output = output;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_runtime.filePath(QStringLiteral("weston.out")));
    // A test that crashes or is killed at its time limit takes weston with it.
    const pid_t test = getpid();
    m_process.setChildProcessModifier([test] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != test)
            _exit(1);
    });
    m_process.start(QStringLiteral("weston"),
                    {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + kSocket,
                     QStringLiteral("--use-pixman"), QStringLiteral("--width=%1").arg(output.width()),
                     QStringLiteral("--height=%1").arg(output.height()), QStringLiteral("--no-config"),
                     QStringLiteral("--idle-time=0"), QStringLiteral("--debug"),
                     QStringLiteral("--log=") + m_runtime.filePath(QStringLiteral("weston.log"))});
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("weston did not start: ") + m_process.errorString();
    // The socket appears once weston listens; it ends at once on a bad option.
    const QString socket = m_runtime.filePath(QString::fromLatin1(kSocket));
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(socket)) {
        if (m_process.state() == QProcess::NotRunning)
            return QStringLiteral("weston ended at start: ") + log();
        if (deadline.hasExpired())
            return QStringLiteral("weston made no socket in 10 s: ") + log();
        QThread::msleep(20);
    }
    return {};
}

void HeadlessWeston::useForThisProcess() const
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("WAYLAND_DISPLAY", kSocket);
    qputenv("QT_QPA_PLATFORM", "wayland");
    // Qt 6.4's Wayland text input asks the seat's device for its state when a
    // text field is made; a headless weston has no seat, and Qt crashes on the
    // missing device. Without a keyboard there is no text input to lose.
    qputenv("QT_IM_MODULE", "none");
    qunsetenv("DISPLAY");
}

QImage HeadlessWeston::screenshot() const
{
    // weston-screenshooter writes wayland-screenshot-<time>.png into its
    // working folder: one folder for each shot.
    QTemporaryDir shots(m_runtime.filePath(QStringLiteral("shot-XXXXXX")));
    QProcess shooter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(kSocket));
    shooter.setProcessEnvironment(env);
    shooter.setWorkingDirectory(shots.path());
    shooter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return {};
    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")});
    return files.isEmpty() ? QImage() : QImage(shots.filePath(files.first()));
}

QString HeadlessWeston::log() const
{
    QFile f(m_runtime.filePath(QStringLiteral("weston.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
