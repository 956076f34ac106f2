/*
 * Runs playlist refreshes against a loopback server and checks on disk when the stored copy of a
 * list is written, confirmed, kept, removed or pruned. A test sets answer, body and the
 * validators, route() replies from them, and refresh() or readCopy() works on the current folder
 * with a new loader. Since loaders and ListCopies objects are made afresh, what passes between the
 * steps is the files in that folder. Before each row init() gives an empty folder and resets the
 * answer and validators but not body, so a test that depends on the list's content sets it first.
 * The later tests use ListCopies alone, without the server.
 */
#include "catalogue/list_copies.h"
#include "catalogue/playlist_loader.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>
#include <QCoro/QCoroTask>

// The last good copy of each list, and refreshes against it, with the
// playlist client and real servers on 127.0.0.1.
class TestListCopies : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    LoopbackServer server;
    // Replacing it in init() deletes the folder before it with all its files.
    std::unique_ptr<QTemporaryDir> folder; // a fresh copies folder per row

    // What the server answers at /list.
    enum class Answer { List, ServerError, NoHead, UnreadableBody, EmptyBody, AlwaysNotModified };
    // Read by route() at each request, so it has to be set before refresh() is called.
    Answer answer = Answer::List;
    // An empty validator is neither sent by the server nor matched against a request.
    QByteArray body, etag, lastModified;

    static constexpr double kScale = 0.02; // 5 s for the head become 0.1 s

    // Holds what a copy has to bring back besides the names: a guide address, one entry with a
    // guide id and a stream header, and one entry with neither. That is why the tests expect
    // exactly one header and one guide channel.
    static QByteArray firstList()
    {
        return "#EXTM3U x-tvg-url=\"http://127.0.0.1:1/guide.xml\"\n"
               "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"News\",One\n#EXTVLCOPT:http-user-agent=Box/1\n"
               "http://a/1\n#EXTINF:-1,Two\nhttp://a/2\n";
    }
    static QByteArray secondList() { return "#EXTM3U\n#EXTINF:-1,Three\nhttp://a/3\n"; }

    // Plays the list's server. The failing answers return from the switch before the validators
    // are looked at, so they come back even for a request that would earn a 304. For Answer::List
    // one matching validator is enough for the 304.
    HttpResponse route(const HttpRequest &r)
    {
        if (r.path != "/list")
            return HttpResponse::notFound();
        // Built before the switch because NoHead returns it as well, marked never to be answered.
        HttpResponse ok = HttpResponse::text(body, "audio/x-mpegurl");
        switch (answer) {
        case Answer::ServerError: return HttpResponse::text("broken", "text/plain", 500);
        case Answer::NoHead: ok.neverAnswer = true; return ok;
        // The bytes ff and fe do not occur in valid UTF-8.
        case Answer::UnreadableBody: return HttpResponse::text("#EXTINF:-1,Bad \xff\xfe\nu\n", "text/plain");
        case Answer::EmptyBody: return HttpResponse::text("", "text/plain");
        case Answer::AlwaysNotModified: return HttpResponse::text("", "text/plain", 304);
        case Answer::List: break;
        }
        // Without the isEmpty() checks, a validator that is not set would equal an empty header
        // value, and a plain request would get a 304.
        const bool sameTag = !etag.isEmpty() && r.header("if-none-match") == etag;
        const bool sameTime = !lastModified.isEmpty() && r.header("if-modified-since") == lastModified;
        if (sameTag || sameTime)
            return HttpResponse::text("", "text/plain", 304);
        if (!etag.isEmpty())
            ok.headers.append({"ETag", etag});
        if (!lastModified.isEmpty())
            ok.headers.append({"Last-Modified", lastModified});
        return ok;
    }

    // The address is also the key under which the loader stores the copy, so the tests hand it to
    // ListCopies directly.
    QString listUrl() const { return server.baseUrl() + "/list"; }

    // Each call has a loader of its own, gone (its worker done writing) when it returns.
    ListRefresh refresh(const QString &url)
    {
        PlaylistLoader loader;
        loader.setCopyFolder(folder->path());
        // waitFor() runs an event loop until the task is done, so network events are handled while
        // the test waits.
        return QCoro::waitFor(loader.refreshPlaylist(url));
    }
    // Reads through the loader, which gives a parsed playlist; ListCopies::read() gives the stored
    // bytes.
    std::optional<PlaylistCopy> readCopy(const QString &key)
    {
        PlaylistLoader loader;
        loader.setCopyFolder(folder->path());
        return QCoro::waitFor(loader.readPlaylistCopy(key));
    }

    static QStringList names(const PlaylistResult &r)
    {
        // Stays empty when the result has no items, so a failed playlist shows up as a failed
        // comparison and not as a crash.
        QStringList got;
        if (r.items)
            for (const auto &item : *r.items)
                got << item->name();
        return got;
    }

    // The copy of firstList() as the first fetch keeps it, with its time set back three days.
    QDateTime keepFirstList()
    {
        answer = Answer::List;
        body = firstList();
        const ListRefresh first = refresh(listUrl());
        // QVERIFY can only leave a void function, so a failure here is told by an invalid time,
        // which the callers check.
        if (first.outcome != ListRefresh::Outcome::Replaced)
            return {};
        // Three days are far enough from now to tell a copy time that was left alone from one a
        // refresh has renewed.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        // confirm() sets a new time on the stored copy without being given the body again.
        return ListCopies(folder->path()).confirm(listUrl(), old) ? old : QDateTime();
    }

    // Hidden files are listed too, so a leftover cannot escape the checks for an empty folder.
    QStringList filesInFolder() const { return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase()
    {
        server.setHandler([this](const HttpRequest &r) { return route(r); });
        QVERIFY(server.start());
    }
    // Qt calls this before every data row, not just before every test method.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        answer = Answer::List;
        // The quotes are part of an ETag's value in HTTP and have to survive storing and sending
        // back.
        etag = "\"v1\"";
        lastModified = "Mon, 02 Jun 2025 10:00:00 GMT";
        // The tests count the requests or look at the first or last one, so those of an earlier
        // row must be gone.
        server.clearRequests();
    }
    void cleanup()
    {
        // The variable belongs to the whole process; left set, it would shorten the time limits of
        // the rows that follow.
        qunsetenv("TELVANTO_READ_LIMIT_SCALE");
        // A request under NoHead is never answered, so its connection may still be open here.
        server.dropConnections();
    }

    // The first fetch keeps the list with what the server said of it; the
    // copy reads back as the same list, stream headers and guide included.
    void firstFetchKeepsACopy()
    {
        body = firstList();
        // One second of slack keeps the lower bound from failing on a small difference between
        // clock readings.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const ListRefresh first = refresh(listUrl());
        QCOMPARE(first.outcome, ListRefresh::Outcome::Replaced);
        QCOMPARE(names(first.playlist), (QStringList{"One", "Two"}));
        QVERIFY(!server.requests().constLast().hasHeader("if-none-match"));
        QVERIFY(!server.requests().constLast().hasHeader("if-modified-since"));

        // A new ListCopies on the same folder finds the copy, so the description is read from disk
        // and not from the loader's memory.
        const std::optional<ListCopyInfo> info = ListCopies(folder->path()).info(listUrl());
        QVERIFY(info);
        QCOMPARE(info->validators.etag, etag);
        QCOMPARE(info->validators.lastModified, lastModified);
        QCOMPARE(info->contentType, QByteArray("audio/x-mpegurl"));
        QVERIFY(info->fetchedAt >= before && info->fetchedAt <= QDateTime::currentDateTimeUtc());

        const std::optional<PlaylistCopy> copy = readCopy(listUrl());
        QVERIFY(copy);
        QCOMPARE(copy->fetchedAt, info->fetchedAt);
        QCOMPARE(names(copy->playlist), names(first.playlist));
        QCOMPARE(copy->playlist.headers, first.playlist.headers);
        // The comparison above would also pass with both sides empty; the size shows that the
        // header was really kept. The channel count below does the same for the guide.
        QCOMPARE(copy->playlist.headers.size(), 1);
        QCOMPARE(copy->playlist.guide.urls, QStringList{"http://127.0.0.1:1/guide.xml"});
        QCOMPARE(copy->playlist.guide.channels, first.playlist.guide.channels);
        QCOMPARE(copy->playlist.guide.channels.size(), 1);
    }

    // A refresh with a copy: the copy's validators go with the request, and
    // only a new list that reads replaces it.
    void refreshWithACopy_data()
    {
        // A value from 0 up is an Answer. -1 stands for a new version of the list and -2 for a
        // server that is down.
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("servedTag");
        QTest::addColumn<bool>("servedTime");
        QTest::addColumn<int>("outcome");
        using O = ListRefresh::Outcome;
        // One validator is switched off in each of these two rows, so the other has to bring the
        // 304 by itself.
        QTest::newRow("unchanged, by ETag") << int(Answer::List) << true << false << int(O::Current);
        QTest::newRow("unchanged, by Last-Modified") << int(Answer::List) << false << true << int(O::Current);
        QTest::newRow("changed") << -1 << true << true << int(O::Replaced);
        QTest::newRow("changed, no validators") << -1 << false << false << int(O::Replaced);
        QTest::newRow("500") << int(Answer::ServerError) << true << true << int(O::Offline);
        QTest::newRow("no answer in time") << int(Answer::NoHead) << true << true << int(O::Offline);
        QTest::newRow("server down") << -2 << true << true << int(O::Offline);
        // This row and the next are answered with success, yet count as Offline: a body that gives
        // no list must not push out a good copy.
        QTest::newRow("body that does not read") << int(Answer::UnreadableBody) << true << true << int(O::Offline);
        QTest::newRow("empty body") << int(Answer::EmptyBody) << true << true << int(O::Offline);
    }
    void refreshWithACopy()
    {
        QFETCH(int, next);
        QFETCH(bool, servedTag);
        QFETCH(bool, servedTime);
        QFETCH(int, outcome);
        // Done before keepFirstList(), so that the stored copy holds only the validators this row
        // serves.
        if (!servedTag)
            etag.clear();
        if (!servedTime)
            lastModified.clear();
        const QDateTime old = keepFirstList();
        QVERIFY(old.isValid());
        // Kept aside because a new version changes the members below. The request has to carry the
        // copy's validators, not the server's new ones.
        const QByteArray sentTag = etag, sentTime = lastModified;

        QString url = listUrl();
        LoopbackServer down;
        if (next == -1) { // a new version of the list
            body = secondList();
            etag = servedTag ? "\"v2\"" : "";
            lastModified = servedTime ? "Tue, 03 Jun 2025 10:00:00 GMT" : "";
        } else if (next == -2) { // a port nothing listens on any more
            // Starting and closing a second server yields a port that was just free, while the
            // shared server stays up for the other rows.
            QVERIFY(down.start());
            url = down.baseUrl() + "/list";
            down.close();
            // Copies are kept by address, so the one from keepFirstList() does not count for this
            // url. It gets its own, with the same list, validators and time.
            ListCopies(folder->path()).store(url, firstList(), "audio/x-mpegurl", {sentTag, sentTime}, old);
        } else {
            answer = Answer(next);
        }
        // Set only now, so the fetch in keepFirstList() still has the full time limits.
        if (answer == Answer::NoHead)
            qputenv("TELVANTO_READ_LIMIT_SCALE", QByteArray::number(kScale));
        // Forgets the fetch made by keepFirstList(); the count of 1 below is then the refresh
        // alone, with no retry.
        server.clearRequests();
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const ListRefresh r = refresh(url);

        QCOMPARE(int(r.outcome), outcome);
        if (next != -2) {
            QCOMPARE(server.requests().size(), 1);
            const HttpRequest &sent = server.requests().constFirst();
            // In a row without this validator sentTag is empty, and the check then asks for an
            // empty header value.
            QCOMPARE(sent.header("if-none-match"), sentTag);
            QCOMPARE(sent.header("if-modified-since"), sentTime);
        }
        const auto o = ListRefresh::Outcome(outcome);
        // Current brings no playlist either: the list has not changed, and whoever wants it reads
        // the copy.
        QCOMPARE(r.playlist.ok(), o == ListRefresh::Outcome::Replaced);
        if (o == ListRefresh::Outcome::Offline) {
            QVERIFY(!r.playlist.error.isEmpty());
            // Offline reports the age of the copy still in use, here three days. Current and
            // Replaced both report a time from this refresh, even though Current fetched no new
            // body.
            QCOMPARE(r.copyTime, old);
        } else {
            QVERIFY(r.copyTime >= before);
        }
        const std::optional<PlaylistCopy> copy = readCopy(url);
        QVERIFY(copy);
        // What the refresh reported has to match what is on disk, also after a 304, where only the
        // time was renewed.
        QCOMPARE(copy->fetchedAt, r.copyTime);
        QCOMPARE(names(copy->playlist),
                 o == ListRefresh::Outcome::Replaced ? QStringList{"Three"} : (QStringList{"One", "Two"}));
        // The new ETag has to replace the old one along with the body; in the row without
        // validators it has to be empty.
        if (o == ListRefresh::Outcome::Replaced)
            QCOMPARE(ListCopies(folder->path()).info(url)->validators.etag, etag);
    }

    // Without a copy nothing is sent conditionally, and a failure is told as one.
    void refreshWithoutACopy_data()
    {
        QTest::addColumn<int>("next");
        QTest::newRow("500") << int(Answer::ServerError);
        QTest::newRow("no answer in time") << int(Answer::NoHead);
        QTest::newRow("server down") << -2;
        QTest::newRow("body that does not read") << int(Answer::UnreadableBody);
        // There is no copy that this 304 could confirm, so it has to end as Failed and not as
        // Current.
        QTest::newRow("304 though nothing was asked") << int(Answer::AlwaysNotModified);
    }
    void refreshWithoutACopy()
    {
        QFETCH(int, next);
        QString url = listUrl();
        LoopbackServer down;
        if (next == -2) {
            QVERIFY(down.start());
            url = down.baseUrl() + "/list";
            down.close();
        } else {
            answer = Answer(next);
        }
        if (answer == Answer::NoHead)
            qputenv("TELVANTO_READ_LIMIT_SCALE", QByteArray::number(kScale));
        const ListRefresh r = refresh(url);
        QCOMPARE(r.outcome, ListRefresh::Outcome::Failed);
        QVERIFY(!r.playlist.ok());
        QVERIFY(!r.copyTime.isValid());
        if (next != -2) {
            // A 304 may come without an error text; the status then tells what happened.
            QVERIFY(!r.playlist.error.isEmpty() || r.playlist.httpStatus == 304);
            QVERIFY(!server.requests().constLast().hasHeader("if-none-match"));
        } else {
            QVERIFY(!r.playlist.error.isEmpty());
        }
        // A failure must not leave a copy behind, nor half of one or a temporary file, as the
        // folder check below shows.
        QVERIFY(!readCopy(url));
        QCOMPARE(filesInFolder(), QStringList());
    }

    // A copy that does not read whole is no copy: it is removed, and the
    // next refresh asks for the whole list.
    void damagedCopyIsIgnored_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("body cut short") << "cut";
        // The last four bytes of a gzip stream hold the uncompressed length, so the whole content
        // may still unpack; only the check at the end notices the loss.
        QTest::newRow("body's last bytes gone") << "tail";
        QTest::newRow("a byte changed in the body") << "flip";
        QTest::newRow("body is plain text") << "plain";
        QTest::newRow("body is random bytes") << "random";
        QTest::newRow("body is empty") << "empty";
        QTest::newRow("body gone") << "no body";
        QTest::newRow("description gone") << "no meta";
        QTest::newRow("description is not JSON") << "meta garbage";
        QTest::newRow("description of another address") << "meta other";
        // Body and description are each intact here; only the pair is wrong.
        QTest::newRow("description of another body") << "meta swapped";
    }
    void damagedCopyIsIgnored()
    {
        QFETCH(QString, damage);
        QVERIFY(keepFirstList().isValid());
        ListCopies copies(folder->path());
        const QString bodyPath = copies.bodyPath(listUrl()), metaPath = copies.metaPath(listUrl());
        QFile bodyFile(bodyPath), metaFile(metaPath);
        QVERIFY(bodyFile.open(QIODevice::ReadWrite));
        const QByteArray stored = bodyFile.readAll();
        // After readAll() the file position is at the end. Without seek(0) the new bytes would
        // land there, behind a gap of zeros. Closing flushes them, so the loader sees the damage.
        const auto rewrite = [](QFile &f, const QByteArray &bytes) {
            f.resize(0);
            f.seek(0);
            f.write(bytes);
            f.close();
        };
        if (damage == "cut")
            rewrite(bodyFile, stored.left(stored.size() / 2));
        else if (damage == "tail")
            rewrite(bodyFile, stored.chopped(4));
        else if (damage == "flip")
            rewrite(bodyFile,
                    QByteArray(stored).replace(stored.size() / 2, 1, QByteArray(1, char(~stored[stored.size() / 2]))));
        else if (damage == "plain")
            rewrite(bodyFile, firstList());
        else if (damage == "random") {
            QByteArray noise(stored.size(), Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            rewrite(bodyFile, noise);
        } else if (damage == "empty")
            rewrite(bodyFile, {});
        else if (damage == "no body")
            bodyFile.remove();
        else if (damage == "no meta")
            metaFile.remove();
        else if (damage == "meta garbage") {
            // Opening with WriteOnly empties the file; the text written is JSON that breaks off
            // inside an array.
            QVERIFY(metaFile.open(QIODevice::WriteOnly));
            rewrite(metaFile, "{\"key\": [1, 2");
        } else if (damage == "meta other") {
            QVERIFY(metaFile.open(QIODevice::ReadOnly));
            // Read before the file is opened for writing, since that empties it. The file name
            // stays the same, so only the address inside the description gives the mismatch away.
            QByteArray meta = metaFile.readAll();
            metaFile.close();
            QVERIFY(metaFile.open(QIODevice::WriteOnly));
            rewrite(metaFile, meta.replace("/list", "/other"));
        } else if (damage == "meta swapped") { // the body of another list under this description
            bodyFile.close();
            QVERIFY(
                copies.store(listUrl() + "?2", secondList(), "audio/x-mpegurl", {}, QDateTime::currentDateTimeUtc()));
            // QFile::copy() does not overwrite an existing file, so the old body has to go first.
            QFile::remove(bodyPath);
            QVERIFY(QFile::copy(copies.bodyPath(listUrl() + "?2"), bodyPath));
            // Removes the helper copy, or its files would still be there when the folder is
            // checked for being empty.
            copies.remove(listUrl() + "?2");
        }
        // Some branches have closed or removed the file already; those that damage only the
        // description still hold it open.
        bodyFile.close();

        // The read itself clears the damaged copy away, so the folder is checked right after it,
        // before a refresh can write a new one.
        QVERIFY(!readCopy(listUrl()));
        QCOMPARE(filesInFolder(), QStringList());

        server.clearRequests();
        const ListRefresh r = refresh(listUrl());
        QCOMPARE(r.outcome, ListRefresh::Outcome::Replaced);
        // The server still serves the ETag of the first fetch. Had the refresh sent it, the answer
        // would be a 304 with no list to show for it.
        QVERIFY(!server.requests().constFirst().hasHeader("if-none-match"));
        QVERIFY(readCopy(listUrl()));
    }

    // Past its budget the folder loses the copies used longest ago; reading
    // a copy counts as using it.
    void budgetPrunesTheLeastRecentlyUsed()
    {
        ListCopies copies(folder->path());
        constexpr qsizetype kSize = 40 * 1024; // random bytes: they stay this size compressed
        // Pruning starts above the first number and goes on down to the second. Three copies take
        // about 120 KiB and stay. The fourth makes 160 KiB, and two have to go to get to 80 KiB,
        // since three would still be above 90.
        copies.setBudget({130 * 1024, 90 * 1024});
        const auto noise = [] {
            QByteArray bytes(kSize, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kSize / 4);
            return bytes;
        };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QStringList keys{"a", "b", "c"};
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY(copies.store(keys[i], noise(), {}, {}, now));
            // The files' modification time stands for the last use. Both halves of a copy are set
            // back alike: a by five days, b by four and c by three.
            for (const QString &path : {copies.bodyPath(keys[i]), copies.metaPath(keys[i])}) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.setFileTime(now.addDays(i - 5), QFileDevice::FileModificationTime));
            }
        }
        // The read renews the time of a, so b and c are now the oldest and go when d is stored.
        QVERIFY(copies.read("a")); // the oldest stored, now the last used
        QVERIFY(copies.store("d", noise(), {}, {}, now));
        QVERIFY(copies.info("a"));
        QVERIFY(copies.info("d"));
        QVERIFY(!copies.info("b"));
        QVERIFY(!copies.info("c"));
        // Two copies are left, each a body and a description.
        QCOMPARE(filesInFolder().size(), 4);
    }

    // A body compressed in several pieces reads back byte for byte.
    void aLargeBodyReadsBackWhole()
    {
        ListCopies copies(folder->path());
        QByteArray body(3 << 20, Qt::Uninitialized); // random: about as large compressed
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / 4);
        QVERIFY(copies.store("k", body, "text/plain", {}, QDateTime::currentDateTimeUtc()));
        // Shows that the bytes did not shrink, so the compressed data really is larger than 3 MiB
        // and the test covers the long case.
        QVERIFY(QFile(copies.bodyPath("k")).size() > 3 << 20);
        const std::optional<ListCopy> copy = copies.read("k");
        QVERIFY(copy);
        QVERIFY(copy->body == body);
    }

    // What a write cut off leaves (a temporary file, one half of a copy) goes
    // once it is an hour old; a write under way is left alone.
    void leftoversOfCutWritesAreSwept()
    {
        ListCopies copies(folder->path());
        QVERIFY(copies.store("kept", "#EXTM3U\n", {}, {}, QDateTime::currentDateTimeUtc()));
        // Well past the limit of one hour.
        const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);
        const QString stem = folder->path() + "/0123456789abcdef0123456789abcdef01234567";
        // A body without a description, a description without a body, and a temporary file. The
        // digits after the stem keep the first two from passing as one copy.
        const QStringList old{stem + ".body.gz", stem + "1.json", stem + "2.body.gz.Ab12Cd"};
        const QString underWay = stem + "3.body.gz.Ef34Gh";
        for (const QString &path : old + QStringList{underWay}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush(); // else written at close, after the time is set
            if (path != underWay)
                QVERIFY(f.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
        }
        // Called directly, so the sweep does not depend on a store. The few bytes here are no
        // matter for the budget; the old files have to go for their age.
        ListCopies::prune(folder->path(), ListCopies::kDiskBudget);
        for (const QString &path : old)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        QVERIFY(QFile::exists(underWay));
        // The sweep must spare a complete copy, and both of its halves are needed for this read.
        QVERIFY(copies.read("kept"));
    }

    // A body the budget cannot hold is not kept, and the copy before stays.
    void aListLargerThanTheBudgetKeepsTheCopyBefore()
    {
        ListCopies copies(folder->path());
        copies.setBudget({64 * 1024, 48 * 1024});
        const QDateTime then = QDateTime::currentDateTimeUtc().addDays(-1);
        QVERIFY(copies.store("k", "small", {}, {"\"1\"", {}}, then));
        // Random bytes hardly compress, so about 100 KiB meet a limit of 64 KiB.
        QByteArray large(100 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(large.data()), large.size() / 4);
        // The refusal has to come before the files of the first copy are touched, because they are
        // the only good ones.
        QVERIFY(!copies.store("k", large, {}, {"\"2\"", {}}, QDateTime::currentDateTimeUtc()));
        const std::optional<ListCopy> copy = copies.read("k");
        QVERIFY(copy);
        QCOMPARE(copy->body, QByteArray("small"));
        // Body, ETag and time have to come from the same store. The small body under the second
        // ETag would be confirmed by a later 304 as a list it is not.
        QCOMPARE(copy->info.validators.etag, QByteArray("\"1\""));
        QCOMPARE(copy->info.fetchedAt, then);
        QCOMPARE(filesInFolder().size(), 2); // no temporary file left behind
    }
};

QTEST_GUILESS_MAIN(TestListCopies)
#include "tst_list_copies.moc"
