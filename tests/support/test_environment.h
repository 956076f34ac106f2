#pragma once
#include <QString>
#include "private_session_bus.h"

#include <QTemporaryDir>

// Gives a test process its own configuration, data and cache folders and
// session bus, and points every outside address of the program at loopback,
// so that no test reaches anything but 127.0.0.1 and stand-ins. Construct
// before the application object.
class TestEnvironment
{
public:
    TestEnvironment();
    QString path() const { return m_dir.path(); }
    static QString corpus(const QString &name);
    // A corpus file's bytes; empty when it cannot be read (no corpus file is).
    static QByteArray corpusBytes(const QString &name);
    // The program's playlist text with every address rewritten to base.
    static QByteArray rewrittenCorpus(const QString &name, const QString &base);

    const PrivateSessionBus &sessionBus() const { return m_bus; }

private:
    QTemporaryDir m_dir;
    PrivateSessionBus m_bus;
};
