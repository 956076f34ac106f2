#include "base/debug_log.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "platform/preference_store.h"
#include "read_only_folder.h"
#include "controller_helpers.h"
#include "test_environment.h"

#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>
#include <QCoro/QCoroTask>
#include <atomic>

// The largest single block asked of the allocator, to show that no stored
// text makes the program ask for more memory than the file holds. Sanitizer
// builds have allocators of their own (and stop on such a request anyway).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TELVANTO_OWN_ALLOCATOR 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(TELVANTO_OWN_ALLOCATOR)
#define TELVANTO_WATCH_ALLOCATIONS 1
static std::atomic<size_t> largestRequest{0};
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
static void note(size_t n)
{
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {}
}
void *malloc(size_t n)
{
    note(n);
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    note(n * size);
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    note(n);
    return __libc_realloc(p, n);
}
}
// Under valgrind its own allocator answers instead, and the watch sees nothing.
static bool watchingAllocations()
{
    static void *(*volatile probe)(size_t) = malloc;
    largestRequest = 0;
    free(probe(123457));
    const bool seen = largestRequest == 123457;
    largestRequest = 0;
    return seen;
}
#endif

// Favourites and history in the preference store, across restarts: each
// "start" is a new controller over the same store.
class TestFavoritesHistory : public QObject
{
    Q_OBJECT
    TestEnvironment env;

    // The playlist and the backend are unreachable: that is fine here.
    static std::unique_ptr<MainController> start() { return startedMainController(); }
    static PlaylistItemPtr channel(int n)
    {
        return makePlaylistItem("-1", QStringLiteral("Channel %1").arg(n), "", "G",
                                QStringLiteral("http://s/%1").arg(n));
    }
    static QString iniPath() { return QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/Telvanto/Telvanto.ini"; }
    static QByteArray fileBytes()
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(iniPath()).absolutePath());
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The files kept beside the preferences, oldest name first, by content.
    static QList<QByteArray> asideCopies()
    {
        const QDir folder = QFileInfo(iniPath()).absoluteDir();
        QList<QByteArray> copies;
        for (const QString &name : folder.entryList({"Telvanto.ini.unreadable-*"}, QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(name));
            copies << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unopened)"));
        }
        return copies;
    }
    // The two lists the saving child writes in turn: different lengths, so a
    // file cut short or mixed from both is told apart from either.
public:
    static QStringList savedListForChild(int which) { return savedList(which); }

private:
    static QStringList savedList(int which)
    {
        QStringList texts;
        for (int i = 0; i < (which ? 1500 : 1000); ++i)
            texts << makePlaylistItem("-1", QStringLiteral("Channel %1 \u00e9, \"x\"").arg(i), "", "G",
                                      QStringLiteral("http://s/%1/%2").arg(which).arg(i))
                         ->toJsonText();
        return texts;
    }

private slots:
    void cleanup()
    {
        const QDir folder = QFileInfo(iniPath()).absoluteDir();
        for (const QString &name : folder.entryList({"Telvanto.ini.unreadable-*"}, QDir::Files))
            QFile::remove(folder.filePath(name));
    }

    void firstStartIsEmpty()
    {
        auto main = start();
        QVERIFY(main->lists()->favorites().isEmpty());
        QVERIFY(main->lists()->history().isEmpty());
    }

    void listsSurviveARestartInOrder()
    {
        {
            auto main = start();
            main->lists()->setFavorites({channel(3), channel(1), channel(2)});
            main->lists()->saveFavorites();
            for (int i = 1; i <= 12; ++i)
                main->lists()->recordPlayed(channel(i));
            QTRY_VERIFY(QFile::exists(iniPath())); // on disk without waiting for the end
        }
        auto main = start();
        QCOMPARE(channelLinks(main->lists()->favorites()), (QStringList{"http://s/3", "http://s/1", "http://s/2"}));
        QCOMPARE(main->lists()->history().size(), 10);
        QCOMPARE(main->lists()->history().first()->link(), QString("http://s/12"));
        QCOMPARE(main->lists()->history().last()->link(), QString("http://s/3"));
        QCOMPARE(main->lists()->favorites().first()->toJsonText(), channel(3)->toJsonText());
    }

    void aSaveJustBeforeTheEndSurvives()
    {
        {
            auto main = start();
            main->lists()->setFavorites({channel(5)});
            main->lists()->saveFavorites(); // the program ends before its event loop turns again
        }
        QCOMPARE(channelLinks(start()->lists()->favorites()), QStringList{"http://s/5"});
    }

    void oneOneElementListSurvives()
    {
        {
            auto main = start();
            main->lists()->setFavorites({channel(7)});
            main->lists()->saveFavorites();
            main->prefs()->flush();
        }
        QCOMPARE(channelLinks(start()->lists()->favorites()), QStringList{"http://s/7"});
    }

    // Keys under a section without a name are none of ours: they neither
    // replace the real lists nor move among them when the file is saved.
    void unnamedSectionStaysApart()
    {
        writeFile("[General]\nhistory=" + PreferenceStore::encodeList({channel(4)->toJsonText()}) +
                  "\n[]\nhistory=x\n");
        {
            auto main = start();
            QCOMPARE(channelLinks(main->lists()->history()), QStringList{"http://s/4"});
            main->lists()->setFavorites({channel(1)});
            main->lists()->saveFavorites();
            main->prefs()->flush();
        }
        auto main = start();
        QCOMPARE(channelLinks(main->lists()->history()), QStringList{"http://s/4"});
        QCOMPARE(channelLinks(main->lists()->favorites()), QStringList{"http://s/1"});
    }

    // A stored text that is no record is kept aside: the readable records
    // load in order, and every save writes the kept texts back unchanged
    // after them, in favourites and in history alike.
    void unreadableRecordsAreKeptAside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("broken");
        const QStringList broken{
            "{broken",                                                                         // not JSON
            "[1,2]",                                                                           // not an object
            "{\"duration\":\"-1\",\"name\":\"x\",\"logo\":\"\",\"groupTitle\":\"\"}",          // no link
            "{\"duration\":-1,\"name\":\"\",\"logo\":\"\",\"groupTitle\":\"\",\"link\":\"\"}", // a number
            "",
        };
        for (const QString key : {"favorites", "history"}) {
            QTest::addRow("%s: one broken text", qPrintable(key)) << key << broken.mid(0, 1);
            QTest::addRow("%s: every kind", qPrintable(key)) << key << broken;
        }
    }
    void unreadableRecordsAreKeptAside()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, broken);
        QFile::remove(iniPath());
        // Broken texts among the good ones, as an earlier program wrote them.
        QStringList stored{channel(1)->toJsonText(), broken.first(), channel(2)->toJsonText()};
        stored += broken.mid(1);
        stored << channel(3)->toJsonText();
        {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
            raw.setValue(key, stored);
        }
        const bool favorites = key == "favorites";
        QStringList log;
        DebugLog::setSink([&](const QString &line) { log << line; });
        auto restoreLog = qScopeGuard([] { DebugLog::setSink({}); });
        {
            auto main = start();
            const PlaylistItems &list = favorites ? main->lists()->favorites() : main->lists()->history();
            QCOMPARE(channelLinks(list), (QStringList{"http://s/1", "http://s/2", "http://s/3"}));
            QCOMPARE(favorites ? main->lists()->favoritesKeptAside() : main->lists()->historyKeptAside(), broken);
            QCOMPARE(
                log.filter(QString("Stored %1: %2 of %3 texts").arg(key).arg(broken.size()).arg(stored.size())).size(),
                1);
            // A heart click, or a channel played.
            favorites ? void(main->lists()->toggleFavorite(channel(4))) : main->lists()->recordPlayed(channel(4));
            QVERIFY(main->prefs()->flush());
        }
        const QStringList expected = favorites ? QStringList{"http://s/1", "http://s/2", "http://s/3", "http://s/4"}
                                               : QStringList{"http://s/4", "http://s/1", "http://s/2", "http://s/3"};
        QStringList written;
        for (const QString &link : expected)
            written << channel(link.section('/', -1).toInt())->toJsonText();
        QCOMPARE(PreferenceStore().stringList(key), std::optional<QStringList>(written + broken));
        auto main = start();
        const PlaylistItems &list = favorites ? main->lists()->favorites() : main->lists()->history();
        QCOMPARE(channelLinks(list), expected);
        QCOMPARE(favorites ? main->lists()->favoritesKeptAside() : main->lists()->historyKeptAside(), broken);
        QCOMPARE(QDir(QFileInfo(iniPath()).absolutePath()).entryList({"*.unreadable-*"}), QStringList());
    }

    // The history's limit is on the records it can read: ten of them, and
    // the kept texts after them.
    void keptTextsCountTowardNoLimit()
    {
        QFile::remove(iniPath());
        {
            PreferenceStore store;
            store.setStringList("history", {"{broken", "[]"});
            QVERIFY(store.flush());
        }
        auto main = start();
        for (int i = 1; i <= 12; ++i)
            main->lists()->recordPlayed(channel(i));
        main->prefs()->flush();
        const std::optional<QStringList> stored = PreferenceStore().stringList("history");
        QVERIFY(stored);
        QCOMPARE(stored->size(), 12);
        QCOMPARE(stored->mid(10), (QStringList{"{broken", "[]"}));
        QCOMPARE(channelLinks(start()->lists()->history()).size(), 10);
    }

    // A stored value that is no list of texts (written by Qt's own INI writer,
    // or by hand) reads as an empty list; the file stays as it was until the
    // next save, which copies it aside, whole, before it replaces the value.
    void unreadableValuesReadAsEmptyAndAreCopiedAsideOnSave_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("file"); // when set, the whole file instead
        QTest::newRow("a picture size") << QVariant(QSize(3, 4)) << QByteArray();
        // A binary variant whose string-list count (0x0b73 3d6e) asks for 46 GB.
        QTest::newRow("binary variant with a huge count")
            << QVariant() << QByteArray("[General]\nfavorites=@Variant(\\0\\0\\0\\vs=n)\n");
        QTest::newRow("huge count as a list element")
            << QVariant() << QByteArray("[General]\nfavorites=\"{}\", @Variant(\\0\\0\\0\\vs=n)\n");
        QTest::newRow("byte array") << QVariant() << QByteArray("[General]\nfavorites=@ByteArray(\\0\\0\\0\\vs=n)\n");
    }
    void unreadableValuesReadAsEmptyAndAreCopiedAsideOnSave()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, file);
        QFile::remove(iniPath());
        if (file.isEmpty()) {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
            raw.setValue("favorites", stored);
            raw.sync();
        } else {
            writeFile(file);
        }
        const QByteArray before = fileBytes();
#ifdef TELVANTO_WATCH_ALLOCATIONS
        const bool watching = watchingAllocations();
        QVERIFY(watching || qgetenv("LD_PRELOAD").contains("vgpreload")); // only valgrind may take it over
#endif
        auto main = start();
#ifdef TELVANTO_WATCH_ALLOCATIONS
        if (watching)
            QVERIFY2(largestRequest < 64 * 1024 * 1024,
                     qPrintable(QString::number(largestRequest) + " bytes asked for"));
#endif
        QVERIFY(main->lists()->favorites().isEmpty());
        main->prefs()->flush();
        QCOMPARE(fileBytes(), before); // untouched
#ifdef TELVANTO_WATCH_ALLOCATIONS
        if (watching && QByteArray(QTest::currentDataTag()) == "binary variant with a huge count") {
            // The watch sees the fault: Qt's own INI reader asks for the 46 GB.
            largestRequest = 0;
            QSettings(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto").value("favorites");
            QVERIFY2(largestRequest > 40'000'000'000ull, qPrintable(QString::number(largestRequest)));
        }
#endif
        main->lists()->toggleFavorite(channel(9));
        QVERIFY(main->prefs()->flush());
        QCOMPARE(asideCopies(), QList<QByteArray>{before});
        main->lists()->toggleFavorite(channel(8));
        QVERIFY(main->prefs()->flush());
        QCOMPARE(asideCopies().size(), 1); // once
        QCOMPARE(channelLinks(start()->lists()->favorites()), (QStringList{"http://s/9", "http://s/8"}));
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
        QCOMPARE(raw.value("favorites").toStringList(),
                 (QStringList{channel(9)->toJsonText(), channel(8)->toJsonText()})); // Qt reads what is written
    }

    // A file that a save would not write back whole is copied aside, bytes
    // intact, before the first save replaces it; one it reads whole is not.
    void unreadableFileIsCopiedAsideBeforeTheFirstSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("copied");
        const QByteArray history = "history=" + PreferenceStore::encodeList({channel(1)->toJsonText()}) + "\n";
        QTest::newRow("as Qt writes it") << "[General]\n" + history + "msgCount=2\n" << false;
        QTest::newRow("a counter of the wrong form, not saved") << "[General]\n" + history + "msgCount=many\n" << false;
        QTest::newRow("not UTF-8") << "[General]\n" + history + "name=caf\xe9\n" << true;
        QTest::newRow("a NUL byte") << "[General]\n" + history + QByteArray("x=\0\n", 4) << true;
        QTest::newRow("garbage bytes") << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + history << true;
        QTest::newRow("a line that is no key") << "[General]\nthe list is below\n" + history << true;
        QTest::newRow("a comment") << "; made by hand\n[General]\n" + history << true;
        QTest::newRow("a key given twice") << "[General]\n" + history + "msgCount=1\nmsgCount=2\n" << true;
        QTest::newRow("a section without a name") << "[General]\n" + history + "[]\nhistory=x\n" << true;
    }
    void unreadableFileIsCopiedAsideBeforeTheFirstSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, copied);
        writeFile(file);
        auto main = start();
        QCOMPARE(channelLinks(main->lists()->history()), QStringList{"http://s/1"});
        main->prefs()->flush();
        QCOMPARE(asideCopies(), QList<QByteArray>()); // nothing is saved yet
        QCOMPARE(fileBytes(), file);
        main->lists()->toggleFavorite(channel(2));
        QVERIFY(main->prefs()->flush());
        QCOMPARE(asideCopies(), copied ? QList<QByteArray>{file} : QList<QByteArray>());
        QCOMPARE(channelLinks(start()->lists()->favorites()), QStringList{"http://s/2"});
        QCOMPARE(channelLinks(start()->lists()->history()), QStringList{"http://s/1"});
        if (!copied)
            QVERIFY(fileBytes().contains(file.contains("many") ? "msgCount=many\n" : "msgCount=2\n"));
    }

    // A file the program may not even open is moved aside, not saved over.
    void fileThatCannotBeOpenedIsMovedAside()
    {
        const QByteArray file =
            "[General]\nfavorites=" + PreferenceStore::encodeList({channel(1)->toJsonText()}) + "\n";
        writeFile(file);
        QVERIFY(QFile::setPermissions(iniPath(), {}));
        {
            ReadOnlyFolder dropsOverrides(env.path() + "/scratch"); // root reads no file without its mode bits
            QVERIFY(!QFile(iniPath()).open(QIODevice::ReadOnly));
            auto main = start();
            QVERIFY(main->lists()->favorites().isEmpty());
            main->lists()->toggleFavorite(channel(2));
            QVERIFY(main->prefs()->flush());
        }
        QCOMPARE(asideCopies(), QList<QByteArray>{file});
        QCOMPARE(channelLinks(start()->lists()->favorites()), QStringList{"http://s/2"});
    }

    // A last value left open (a quote, a backslash) is closed when the file
    // is written again, and does not swallow the keys written after it.
    void aValueLeftOpenKeepsToItself_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("open quote") << QByteArray("favorites=\"x");
        QTest::newRow("open quote and backslash") << QByteArray("favorites=\"x\\");
        QTest::newRow("last backslash") << QByteArray("favorites=x\\");
    }
    void aValueLeftOpenKeepsToItself()
    {
        QFETCH(QByteArray, tail);
        // The later "favorites" line is the one read, in the place of the first: before "history".
        writeFile("[General]\nfavorites=a\nhistory=" + PreferenceStore::encodeList({channel(1)->toJsonText()}) + "\n" +
                  tail);
        {
            auto main = start();
            QCOMPARE(channelLinks(main->lists()->history()), QStringList{"http://s/1"});
            QVERIFY(main->lists()->favorites().isEmpty()); // "x" is no record
            main->lists()->recordPlayed(channel(2));
        }
        {
            auto main = start();
            QCOMPARE(channelLinks(main->lists()->history()), (QStringList{"http://s/2", "http://s/1"}));
            main->lists()->setFavorites({channel(3)});
            main->lists()->saveFavorites();
        }
        auto main = start();
        QCOMPARE(channelLinks(main->lists()->history()), (QStringList{"http://s/2", "http://s/1"}));
        QCOMPARE(channelLinks(main->lists()->favorites()), QStringList{"http://s/3"});
        QCOMPARE(PreferenceStore::decodeList(tail.mid(10)), std::optional<QStringList>(QStringList{"x"}));
        QFile::remove(iniPath());
    }

    // The stored form is the one Qt's INI writer gives, both ways, for texts
    // that need its escapes.
    void storedFormMatchesQtIni_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one") << QStringList{channel(1)->toJsonText()};
        QTest::newRow("several") << QStringList{channel(1)->toJsonText(), channel(2)->toJsonText(), ""};
        QTest::newRow("escapes") << QStringList{"@at",
                                                "@@two",
                                                " padded ",
                                                "a;b=c",
                                                QString::fromUtf8("nul\0"
                                                                  "1f",
                                                                  6),
                                                "\x01"
                                                "beep\ttab\nline\\back\"quote",
                                                "\u00e9\u4e2d\U0001F600"};
        const QChar bom(0xFEFF); // kept where it starts a text or follows an escape
        QTest::newRow("leading empty texts") << QStringList{"", "", channel(1)->toJsonText()};
        QTest::newRow("U+FEFF") << QStringList{bom + QString("lead"), "tab\t" + QString(bom) + "after", QString(bom)};
    }
    void storedFormMatchesQtIni()
    {
        QFETCH(QStringList, texts);
        QFile::remove(iniPath());
        {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Telvanto", "Telvanto");
            raw.setValue("favorites", texts);
        }
        const QByteArray byQt = fileBytes();
        QFile::remove(iniPath());
        {
            PreferenceStore store;
            QCOMPARE(store.stringList("favorites").value_or(QStringList{"(unreadable)"}), QStringList());
            store.setStringList("favorites", texts);
            QVERIFY(store.flush());
        }
        QCOMPARE(fileBytes(), byQt);
        QFile::remove(iniPath());
        writeFile(byQt);
        QCOMPARE(PreferenceStore().stringList("favorites").value_or(QStringList{"(unreadable)"}), texts);
        QFile::remove(iniPath());
    }

    // A folder that cannot be written: the save fails and is logged, the
    // program goes on with the list it has, and the next save writes it.
    void failedSaveKeepsTheListAndIsLogged()
    {
        QFile::remove(iniPath());
        QStringList log;
        DebugLog::setSink([&](const QString &line) { log << line; });
        auto restoreLog = qScopeGuard([] { DebugLog::setSink({}); });
        auto main = start();
        main->lists()->setFavorites({channel(1)});
        main->lists()->saveFavorites();
        QVERIFY(main->prefs()->flush());
        const QByteArray saved = fileBytes();
        {
            ReadOnlyFolder folder(QFileInfo(iniPath()).absolutePath());
            QVERIFY(folder.holds());
            main->lists()->toggleFavorite(channel(2));
            QVERIFY(!main->prefs()->flush());
            QCOMPARE(channelLinks(main->lists()->favorites()), (QStringList{"http://s/1", "http://s/2"}));
            QCOMPARE(fileBytes(), saved);
            QVERIFY2(log.join('\n').contains("Preferences not saved to " + iniPath()), qPrintable(log.join('\n')));
        }
        main->lists()->saveHistory(); // the next save, of either list, writes both
        QVERIFY(main->prefs()->flush());
        QCOMPARE(channelLinks(start()->lists()->favorites()), (QStringList{"http://s/1", "http://s/2"}));
        QFile::remove(iniPath());
    }

    // A process killed at any moment while it saves leaves the old list or
    // the new one, each whole, and no stray files beside it.
    void killedWhileSavingLeavesOldOrNew()
    {
        QFile::remove(iniPath());
        const QStringList lists[] = {savedList(0), savedList(1)};
        {
            PreferenceStore store;
            store.setStringList("favorites", lists[0]);
            QVERIFY(store.flush());
        }
        QHash<int, int> outcomes; // which list was found after each kill
        for (int kill = 0; kill < 200; ++kill) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TELVANTO_SAVE_FOREVER", "1");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            // It reports each save completed; the first has put the new list
            // in place, however long it took. The kill falls within the next
            // save or two, at a random point of the time the first took.
            QElapsedTimer clock;
            QByteArray said;
            while (!said.contains("saved\n")) {
                QVERIFY2(child.waitForReadyRead(10000),
                         qPrintable(
                             QString("kill %1: %2 %3").arg(kill).arg(child.state()).arg(child.readAllStandardError())));
                said += child.readAllStandardOutput();
                if (!clock.isValid() && said.contains("saving\n")) // it has read the store
                    clock.start();
            }
            const qint64 firstSaveUs = qMax<qint64>(1, clock.nsecsElapsed() / 1000);
            QThread::usleep(QRandomGenerator::global()->bounded(2 * firstSaveUs));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            const std::optional<QStringList> found = PreferenceStore().stringList("favorites");
            QVERIFY2(found, qPrintable(QString("kill %1: unreadable").arg(kill)));
            const int which = *found == lists[0] ? 0 : *found == lists[1] ? 1 : -1;
            QVERIFY2(which >= 0, qPrintable(QString("kill %1: %2 texts, neither list").arg(kill).arg(found->size())));
            ++outcomes[which];
        }
        qInfo() << "after 200 kills: old list" << outcomes[0] << "times, new list" << outcomes[1] << "times";
        QVERIFY(outcomes[0] > 0 && outcomes[1] > 0); // kills fell on both sides of a save
        // A kill between naming the new file and renaming it leaves that file;
        // the next start removes such files once they are old.
        const QDir folder = QFileInfo(iniPath()).absoluteDir();
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(name == "Telvanto.ini" || QRegularExpression("^Telvanto\\.ini\\.\\w{6}$").match(name).hasMatch(),
                     qPrintable(name));
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        QCOMPARE(PreferenceStore().stringList("favorites").has_value(), true);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"Telvanto.ini"});
        QFile::remove(iniPath());
    }

    void removeFromTheShownFavourites()
    {
        auto main = start();
        const auto a = channel(1), b = channel(2), c = channel(3);
        main->lists()->setFavorites({a, b, c});
        main->toggleSearchMode(false);
        QCOMPARE(main->channels().size(), 3);
        main->removeFromFavorites(b);
        QCOMPARE(channelLinks(main->channels()), (QStringList{"http://s/1", "http://s/3"}));
        QCOMPARE(channelLinks(main->lists()->favorites()), (QStringList{"http://s/1", "http://s/3"}));
        main->prefs()->flush();
        QCOMPARE(channelLinks(start()->lists()->favorites()), (QStringList{"http://s/1", "http://s/3"}));
        // A different record with the same link is not the record in the list.
        main->removeFromFavorites(channel(1));
        QCOMPARE(main->lists()->favorites().size(), 2);
    }
};

// The child of the kill test: saves the two lists in turn until killed.
static int saveForever()
{
    PreferenceStore store;
    const QStringList lists[] = {TestFavoritesHistory::savedListForChild(0),
                                 TestFavoritesHistory::savedListForChild(1)};
    std::optional<QStringList> current = store.stringList("favorites");
    int next = current && *current == lists[0] ? 1 : 0;
    fputs("saving\n", stdout);
    fflush(stdout);
    for (;;) {
        store.setStringList("favorites", lists[next]);
        if (store.flush()) {
            fputs("saved\n", stdout);
            fflush(stdout);
        }
        next = 1 - next;
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TELVANTO_SAVE_FOREVER"))
        return saveForever();
    TestFavoritesHistory test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_favorites_history.moc"
