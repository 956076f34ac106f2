/*
 * Starts the accessibility services on the session bus and lets a test read or operate another
 * object tree through them with blocking D-Bus calls. The constructor brings up the launcher,
 * waits for its bus name, then starts the registry and waits until it answers; the first step that
 * fails leaves its text in m_error. A read asks the registry's root for the applications, picks
 * one by name and copies its tree recursively into AtspiNode values. Readers share no connection:
 * each opens its own and closes it when done.
 */
#include "atspi_reader.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

namespace {
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// Tests the condition before the deadline, so one that already holds succeeds without waiting. The
// time-out is checked between attempts and does not interrupt one, so a condition that itself
// blocks can make the wait longer.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Keeps this thread's events moving during the wait; the sleep after it stops the loop
        // from spinning when nothing is pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// An error reply, a time-out or a reply without arguments gives an empty string, which
// BusConnection takes as having nothing to connect to.
QString a11yBusAddress()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst().toString()
               : QString();
}

// A connection of this thread's own to the accessibility bus, closed with it.
class BusConnection
{
public:
    // Qt keeps connections in a process-wide table by name, and a repeated name would return the
    // existing connection. The random part gives each reader a separate one.
    BusConnection() : m_name(QStringLiteral("atspi-reader-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        const QString address = a11yBusAddress();
        if (!address.isEmpty())
            m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
    }
    ~BusConnection()
    {
        // The handle goes first: Qt keeps a connection open while a QDBusConnection still refers
        // to it, even after disconnectFromBus.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool isConnected() const { return m_bus && m_bus->isConnected(); }

    // Needs isConnected() to be true, since m_bus is dereferenced unchecked. An error or a 5 s
    // time-out returns an empty list, just as a reply without values does, so callers test for
    // emptiness before taking the first value.
    QList<QVariant> call(const QString &service, const QString &path, const QString &interface, const QString &method,
                         const QList<QVariant> &args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        const QDBusMessage reply = m_bus->call(m, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
    }
    // Get wraps its result in a D-Bus variant, which is unwrapped here; a failed call gives an
    // invalid QVariant, which reads as an empty string or 0.
    QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name) const
    {
        const QList<QVariant> out = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Get"), {interface, name});
        return out.isEmpty() ? QVariant() : out.constFirst().value<QDBusVariant>().variant();
    }

    QList<std::pair<QString, QString>> children(const QString &service, const QString &path) const
    {
        QList<std::pair<QString, QString>> out;
        const QList<QVariant> reply = call(service, path, kAccessible, QStringLiteral("GetChildren"));
        if (reply.isEmpty())
            return out;
        const QDBusArgument arg = reply.constFirst().value<QDBusArgument>();
        // The reply is an array of (bus name, object path) structures, and the begin and end calls
        // must mirror that nesting for the values to be extracted.
        arg.beginArray();
        while (!arg.atEnd()) {
            QString s;
            QDBusObjectPath p;
            arg.beginStructure();
            arg >> s >> p;
            arg.endStructure();
            out.append({s, p.path()});
        }
        arg.endArray();
        return out;
    }

    // Every object costs several blocking round trips, so the result is a copy gathered over time,
    // not one instant of the application.
    AtspiNode read(const QString &service, const QString &path, int depth) const
    {
        AtspiNode node;
        node.service = service;
        node.path = path;
        node.name = property(service, path, kAccessible, QStringLiteral("Name")).toString();
        node.description = property(service, path, kAccessible, QStringLiteral("Description")).toString();
        const QList<QVariant> role = call(service, path, kAccessible, QStringLiteral("GetRoleName"));
        node.role = role.isEmpty() ? QString() : role.constFirst().toString();
        const QList<QVariant> roleId = call(service, path, kAccessible, QStringLiteral("GetRole"));
        node.roleId = roleId.isEmpty() ? 0 : roleId.constFirst().toUInt();
        const QList<QVariant> state = call(service, path, kAccessible, QStringLiteral("GetState"));
        if (!state.isEmpty()) {
            // The words keep their order because hasState() indexes them: bit 41 is word 41 / 32 =
            // 1, bit 41 % 32 = 9.
            const QDBusArgument arg = state.constFirst().value<QDBusArgument>();
            arg.beginArray();
            while (!arg.atEnd()) {
                quint32 word = 0;
                arg >> word;
                node.states << word;
            }
            arg.endArray();
        }
        const QList<QVariant> interfaces = call(service, path, kAccessible, QStringLiteral("GetInterfaces"));
        // The value is requested just from objects that offer the interface; hasValue then tells a
        // real 0 from no value.
        if (!interfaces.isEmpty() &&
            interfaces.constFirst().toStringList().contains(QStringLiteral("org.a11y.atspi.Value"))) {
            node.hasValue = true;
            node.value = property(service, path, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"))
                             .toDouble();
        }
        // Bounds the recursion if objects list each other in a cycle. The application is depth 0,
        // and an object at depth 60 is still read but gets no children.
        if (depth < 60)
            for (const auto &[s, p] : children(service, path))
                if (p != path) // a broken bridge may list an object as its own child
                    node.children << read(s, p, depth + 1);
        return node;
    }

private:
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};
} // namespace

AccessibilityBus::AccessibilityBus()
{
    m_launcher.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
    m_launcher.setArguments({QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start();
    if (!m_launcher.waitForStarted(5000)) {
        m_error = QStringLiteral("at-spi-bus-launcher did not start: ") + m_launcher.errorString();
        return;
    }
    QDBusConnectionInterface *session = QDBusConnection::sessionBus().interface();
    // A started process does not yet own its bus name, and BusConnection needs that name to ask
    // for the address.
    if (!session ||
        !waitFor([&] { return session->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(); }, 10000)) {
        m_error = QStringLiteral("no org.a11y.Bus on the session bus");
        return;
    }
    m_registry.setProgram(QStringLiteral("/usr/libexec/at-spi2-registryd"));
    m_registry.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_registry.start();
    if (!m_registry.waitForStarted(5000)) {
        m_error = QStringLiteral("at-spi2-registryd did not start: ") + m_registry.errorString();
        return;
    }
    // The registry is up once it answers for the desktop's root.
    const bool answers = waitFor(
        [] {
            // A new connection for each attempt, so one that failed early is not reused and the
            // address is asked for again.
            BusConnection bus;
            return bus.isConnected() &&
                   !bus.call(kRegistry, kRoot, kAccessible, QStringLiteral("GetRoleName")).isEmpty();
        },
        10000);
    if (!answers)
        m_error = QStringLiteral("the accessibility registry does not answer");
}

AccessibilityBus::~AccessibilityBus()
{
    // The registry first; the launcher stops the bus it started.
    for (QProcess *p : {&m_registry, &m_launcher}) {
        // Covers a start-up that stopped early, where the registry was never launched.
        if (p->state() == QProcess::NotRunning)
            continue;
        // Asks politely for up to 5 s, then kills; the last wait lets QProcess collect the killed
        // process before it is destroyed.
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(1000);
    }
}

// A match does not stop the descent, so nested matches are returned too. The pointers refer into
// this tree: keep it alive and its child lists unchanged while using them, and don't call this on
// a temporary.
QList<const AtspiNode *> AtspiNode::findAll(const std::function<bool(const AtspiNode &)> &test) const
{
    QList<const AtspiNode *> out;
    if (test(*this))
        out << this;
    for (const AtspiNode &c : children)
        out += c.findAll(test);
    return out;
}

// One line per object, indented two spaces a level: a showing, checked box at depth 1 gives `
// [check box] "Mute" checked`.
QString AtspiNode::dump(int depth) const
{
    QString out = QString(depth * 2, u' ') + u'[' + role + QStringLiteral("] \"") + name + u'"';
    if (!description.isEmpty())
        out += QStringLiteral(" (") + description + u')';
    // Objects with neither bit print nothing, so "unchecked" marks something that could be
    // checked.
    if (hasState(AtspiState::Checkable) || hasState(AtspiState::Checked))
        out += hasState(AtspiState::Checked) ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
    if (!hasState(AtspiState::Showing))
        out += QStringLiteral(" hidden");
    if (hasState(AtspiState::Selected))
        out += QStringLiteral(" selected");
    if (hasState(AtspiState::Focused))
        out += QStringLiteral(" focused");
    if (hasValue)
        out += QStringLiteral(" value=") + QString::number(value);
    out += u'\n';
    for (const AtspiNode &c : children)
        out += c.dump(depth + 1);
    return out;
}

// The future comes from std::async, so destroying it blocks until the read ends; hold on to it
// until it is ready. Of several applications with the same name, the first in the registry's order
// is read.
std::future<AtspiNode> AtspiReader::readApplication(const QString &name)
{
    return std::async(std::launch::async, [name] {
        BusConnection bus;
        if (!bus.isConnected())
            return AtspiNode();
        for (const auto &[service, path] : bus.children(kRegistry, kRoot))
            if (bus.property(service, path, kAccessible, QStringLiteral("Name")).toString() == name)
                return bus.read(service, path, 0);
        return AtspiNode();
    });
}

std::future<bool> AtspiReader::doAction(const QString &service, const QString &path)
{
    return std::async(std::launch::async, [service, path] {
        BusConnection bus;
        if (!bus.isConnected())
            return false;
        // The argument 0 is the index of the action. No reply and a refusal by the application
        // both come back as false.
        const QList<QVariant> out =
            bus.call(service, path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
        return !out.isEmpty() && out.constFirst().toBool();
    });
}
