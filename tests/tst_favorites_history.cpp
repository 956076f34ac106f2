#include "app/controller_registry.h"
#include "controllers/main_controller.h"
#include "platform/preference_store.h"
#include "test_environment.h"

#include <QFile>
#include <QSettings>
#include <QtTest>
#include <QCoro/QCoroTask>

// Favourites and history in the preference store, across restarts: each
// "start" is a new controller over the same store.
class TestFavoritesHistory : public QObject
{
    Q_OBJECT
    TestEnvironment env;

    static std::unique_ptr<MainController> start()
    {
        auto main = std::make_unique<MainController>(nullptr);
        QCoro::waitFor(main->onInit()); // playlist and backend are unreachable: that is fine here
        return main;
    }
    static PlaylistItemPtr channel(int n)
    {
        return makePlaylistItem("-1", QStringLiteral("Channel %1").arg(n), "", "G",
                                QStringLiteral("http://s/%1").arg(n));
    }
    static QStringList links(const PlaylistItems &items)
    {
        QStringList out;
        for (const auto &i : items)
            out << i->link();
        return out;
    }
    static QString iniPath()
    {
        return QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/Telvanto/Telvanto.ini";
    }

private slots:
    void firstStartIsEmpty()
    {
        auto main = start();
        QVERIFY(main->favorites().isEmpty());
        QVERIFY(main->history().isEmpty());
    }

    void listsSurviveARestartInOrder()
    {
        {
            auto main = start();
            main->favorites() = {channel(3), channel(1), channel(2)};
            main->saveFavorites();
            for (int i = 1; i <= 12; ++i)
                main->history().prepend(channel(i));
            main->history().resize(10);
            main->saveHistory();
            QTRY_VERIFY(QFile::exists(iniPath())); // on disk without waiting for the end
        }
        auto main = start();
        QCOMPARE(links(main->favorites()), (QStringList{"http://s/3", "http://s/1", "http://s/2"}));
        QCOMPARE(main->history().size(), 10);
        QCOMPARE(main->history().first()->link(), QString("http://s/12"));
        QCOMPARE(main->history().last()->link(), QString("http://s/3"));
        QCOMPARE(main->favorites().first()->toJsonText(), channel(3)->toJsonText());
    }

    void oneOneElementListSurvives()
    {
        {
            auto main = start();
            main->favorites() = {channel(7)};
            main->saveFavorites();
            main->prefs()->flush();
        }
        QCOMPARE(links(start()->favorites()), QStringList{"http://s/7"});
    }

    void unreadableListsReadAsEmptyAndStayUntilSaved_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("one broken text") << QVariant(QStringList{channel(1)->toJsonText(), "{broken"});
        QTest::newRow("a number member")
            << QVariant(QStringList{"{\"duration\":-1,\"name\":\"\",\"logo\":\"\",\"groupTitle\":\"\",\"link\":\"\"}"});
        QTest::newRow("not an object") << QVariant(QStringList{"[1,2]", channel(2)->toJsonText()});
        QTest::newRow("not a list of texts") << QVariant(42);
    }
    void unreadableListsReadAsEmptyAndStayUntilSaved()
    {
        QFETCH(QVariant, stored);
        {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
            raw.setValue("favorites", stored);
            raw.sync();
        }
        QVariant before;
        {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
            before = raw.value("favorites");
        }
        auto main = start();
        QVERIFY(main->favorites().isEmpty());
        main->prefs()->flush();
        {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
            QCOMPARE(raw.value("favorites"), before); // untouched
        }
        main->favorites() = {channel(9)};
        main->saveFavorites();
        main->prefs()->flush();
        QCOMPARE(links(start()->favorites()), QStringList{"http://s/9"});
    }

    void removeFromTheShownFavourites()
    {
        auto main = start();
        const auto a = channel(1), b = channel(2), c = channel(3);
        main->favorites() = {a, b, c};
        main->toggleSearchMode(false);
        QCOMPARE(main->channels().size(), 3);
        main->removeFromFavorites(b);
        QCOMPARE(links(main->channels()), (QStringList{"http://s/1", "http://s/3"}));
        QCOMPARE(links(main->favorites()), (QStringList{"http://s/1", "http://s/3"}));
        main->prefs()->flush();
        QCOMPARE(links(start()->favorites()), (QStringList{"http://s/1", "http://s/3"}));
        // A different record with the same link is not the record in the list.
        main->removeFromFavorites(channel(1));
        QCOMPARE(main->favorites().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFavoritesHistory)
#include "tst_favorites_history.moc"
