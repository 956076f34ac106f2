#include "platform/secret_store.h"
#include "secret_service.h"
#include "test_environment.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// Account passwords in the desktop's secret store: a real Secret Service
// (gnome-keyring) on the test's private bus, or none at all.
class TestSecretStore : public QObject
{
    Q_OBJECT
    TestEnvironment env;

    // Every file under the program's folders (configuration, data, cache).
    QStringList filesHolding(const QByteArray &needle) const
    {
        QStringList found;
        QDirIterator it(env.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found << file.fileName();
        }
        return found;
    }

private slots:
    void keptByTheDesktop_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("plain") << "hunter2";
        QTest::newRow("every script and signs") << QString::fromUtf8("pässwörd 密码 пароль \"'&=;%\\ ");
        QTest::newRow("long") << QString(4096, u'x');
    }

    void keptByTheDesktop()
    {
        QFETCH(QString, secret);
        SecretService service;
        if (!service.isRunning())
            QFAIL("gnome-keyring-daemon did not start on the private bus (scripts/install-deps.sh --test installs it)");
        {
            SecretStore store(QStringLiteral("TelvantoTest"));
            QVERIFY(QCoro::waitFor(store.write(QStringLiteral("account-1"), secret)));
            QVERIFY(QCoro::waitFor(store.write(QStringLiteral("account-2"), QStringLiteral("other"))));
            QVERIFY(!store.sessionOnly());
        }
        // A later start reads what the desktop kept; each key its own.
        SecretStore later(QStringLiteral("TelvantoTest"));
        QCOMPARE(QCoro::waitFor(later.read(QStringLiteral("account-1"))), std::optional<QString>(secret));
        QCOMPARE(QCoro::waitFor(later.read(QStringLiteral("account-2"))), std::optional<QString>("other"));
        QCOMPARE(QCoro::waitFor(later.read(QStringLiteral("account-3"))), std::nullopt);
        QVERIFY(!later.sessionOnly()); // a key never written is no failure of the store
        QCoro::waitFor(later.remove(QStringLiteral("account-1")));
        QCOMPARE(QCoro::waitFor(later.read(QStringLiteral("account-1"))), std::nullopt);
        QCOMPARE(QCoro::waitFor(SecretStore(QStringLiteral("TelvantoTest")).read(QStringLiteral("account-1"))),
                 std::nullopt);
        QCoro::waitFor(later.remove(QStringLiteral("account-2")));
        QCOMPARE(filesHolding(secret.toUtf8()), QStringList());
    }

    void withoutASecretStoreForTheSessionOnly()
    {
        // The private bus has no Secret Service unless a test starts one.
        SecretStore store(QStringLiteral("TelvantoTest"));
        QSignalSpy told(&store, &SecretStore::sessionOnlyChanged);
        QVERIFY(!QCoro::waitFor(store.write(QStringLiteral("account-1"), QStringLiteral("only-now-7f3a"))));
        QVERIFY(store.sessionOnly());
        QCOMPARE(told.count(), 1);
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("account-1"))), std::optional<QString>("only-now-7f3a"));
        QCOMPARE(filesHolding("only-now-7f3a"), QStringList()); // no plain-file fallback
        // The next session has nothing.
        QCOMPARE(QCoro::waitFor(SecretStore(QStringLiteral("TelvantoTest")).read(QStringLiteral("account-1"))),
                 std::nullopt);
        QCoro::waitFor(store.remove(QStringLiteral("account-1")));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("account-1"))), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
