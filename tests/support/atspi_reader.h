#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <functional>
#include <future>
#include <memory>

// The accessibility bus of a desktop session, started on the test's private
// session bus: at-spi's bus launcher (the bus and its address under
// org.a11y.Bus) and the registry, the two services a screen reader talks
// to. Start it after the application object, before the window.
class AccessibilityBus
{
public:
    AccessibilityBus();
    ~AccessibilityBus();
    bool isRunning() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

private:
    QProcess m_launcher;
    QProcess m_registry;
    QString m_error;
};

// One object of the tree as AT-SPI presents it.
struct AtspiNode
{
    QString service, path;
    QString name, description, role; // the role's name as the application gives it: "push button"
    quint32 roleId = 0;              // AT-SPI's role number, which screen readers go by
    QList<quint32> states;           // two 32-bit words, AT-SPI's state bits
    bool hasValue = false;
    double value = 0;
    QList<AtspiNode> children;

    bool hasState(int bit) const { return bit / 32 < states.size() && (states.at(bit / 32) >> (bit % 32)) & 1; }
    // This node and every one under it, depth first, that passes the test.
    QList<const AtspiNode *> findAll(const std::function<bool(const AtspiNode &)> &test) const;
    QString dump(int depth = 0) const;
};

// AT-SPI's state bits used by the tests (atspi-constants.h).
namespace AtspiState {
constexpr int Checked = 4;
constexpr int Enabled = 8;
constexpr int Focusable = 11;
constexpr int Focused = 12;
constexpr int Selected = 23;
constexpr int Showing = 25;
constexpr int Visible = 30;
constexpr int Checkable = 41;
} // namespace AtspiState

namespace AtspiRole {
constexpr quint32 Alert = 2;
constexpr quint32 CheckBox = 7;
constexpr quint32 Dialog = 16;
constexpr quint32 ToggleButton = 62;
} // namespace AtspiRole

// Reads an application's tree over the accessibility bus from a thread of
// its own, as a screen reader in another process would: the application
// answers on its GUI thread, which the caller keeps running while it waits
// (QTRY_VERIFY on the future).
namespace AtspiReader {
// The first application registered under that name, with all its objects;
// an empty node (no path) when none is.
std::future<AtspiNode> readApplication(const QString &name);
// Runs the object's first action ("Press", "Toggle") as a screen reader does.
std::future<bool> doAction(const QString &service, const QString &path);
} // namespace AtspiReader
