// Downloads through the real window from a scripted server, under a home two levels below a sandbox so that a
// path climbing out of it still shows: the face at each step, the box, the files and every request, whole.
#include "fixture.h"
namespace {
using Serve = TestServer::Handler;
const QString Link = "http://files.example/dl/setup.exe", Files = "h/u/TovikAIO/Files/";
const QString Saved = Files + "1.0/setup.exe", Initial = ": 0.00 KB/ 0.00 KB";
const QString NotFound = "Không tìm thấy link file download.";
const QString CannotSave = "Không lưu được file, kiểm tra lại thư mục tải.";
const QString Interrupted = "Tải về bị gián đoạn, file chưa được lưu.";
const QString Damaged = "File tải về bị lỗi (sai mã kiểm tra), file chưa được lưu.";
const QString Stopped = "Đã hủy tải về.";
const QByteArray Earlier = "the earlier, good copy", ETag = "ETag: \"v1\"\r\n", V1 = "\"v1\"";
const qint64 Drop = 300 * 1024, Size = 700 * 1024;
const QByteArray Body = pattern(Size), NewBody = pattern(Size + 1).mid(1); // every byte differs
// A request the download must send: a wait (of the test build) after the window said the connection was lost.
struct Sent
{
    int waitMs = 0;
    qint64 rangeFrom = -1; // -1: no Range
    QByteArray ifRange, path; // path: empty for the link's own
    QByteArray method = "GET";
    QString line(const QByteArray &linkPath) const
    {
        return (waitMs ? QString("+%1 ").arg(waitMs) : QString()) + method + ' ' + (path.isEmpty() ? linkPath : path)
                + (rangeFrom < 0 ? "" : " bytes=" + QByteArray::number(rangeFrom) + '-')
                + (ifRange.isEmpty() ? "" : ' ' + ifRange);
    }
};
// The test build's seeded waits: 86 ms (of 100 at most), then 103 (of 200), then 335 (of 400).
const Sent Get, Resume {86, Drop, V1}, Again {86, Drop};
// How a download must end (the box's text, empty when saved), and what the window shows while it waits to retry.
struct Expect
{
    QString text;
    QList<Sent> sent {Get};
    QByteArray file = Body;
    int restarts = 0; // times the bar goes back
    QString total = QString(": 0.3 MB/0.7 MB"), bar = QString("0-716800 307200");
    QString from; // where the saved file came from, when not from the link
    Expect &midway(const QString &t, const QString &b) { return total = t, bar = b, *this; }
};
} // namespace
Q_DECLARE_METATYPE(Serve)
Q_DECLARE_METATYPE(Expect)
class DownloadTest : public Fixture
{
    Q_OBJECT
    QSslConfiguration plainTls;
    bool mounted = false;
    QString link, name, folder; // of the download under test; folder: relative to HOME
    bool had = false, hadFolder = false; // a file, a folder were there
    QList<QPair<QString, QStringList>> seen; // each status shown, with the face then
    QList<qint64> lostAt; // when the window said the connection was lost
    int backs = 0;

    static Expect saved(const QList<Sent> &sent = {Get}, const QByteArray &file = Body, int restarts = 0)
    {
        return {{}, sent, file, restarts};
    }
    static Expect failed(const QString &why, const QList<Sent> &sent = {Get}) { return {why, sent}; }
    static Serve always(const Reply &answer) { return answer; }
    static Reply cut(const Reply &answer, qint64 body)
    {
        return {answer.bytes, answer.bytes.indexOf("\r\n\r\n") + 4 + body};
    }
    static Reply partial(qint64 from, const QByteArray &whole, const QByteArray &headers = {}, qint64 total = Size)
    {
        const QString range = QString("bytes %1-%2/%3").arg(from).arg(total - 1).arg(total);
        return reply(206, whole.mid(int(from)), headers + "Content-Range: " + range.toLatin1() + "\r\n");
    }
    // Each answer in turn, the last for ever; dropThen: first the file, dropped after `Drop` bytes.
    static Serve inTurn(const QList<Reply> &all)
    {
        return [=, n = std::make_shared<int>(0)](const Request &) { return all.value(qMin((*n)++, all.size() - 1)); };
    }
    static Serve dropThen(const QByteArray &headers, const QList<Reply> &then)
    {
        return inTurn(QList<Reply> {cut(reply(200, Body, headers), Drop)} + then);
    }
    static QString sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }
    static QTestData &row(const QString &name) { return QTest::newRow(name.toUtf8().constData()); }
    static void columns() { QTest::addColumn<Serve>("answer"), QTest::addColumn<Expect>("expect"); }
    QString said(const char *what) const { return name + QString::fromUtf8(what); }
    QByteArray linkPath() const { return QUrl(link).path(QUrl::FullyEncoded).toUtf8(); }
    void openAt(const QString &version, const QString &url = Link, const QJsonObject &extra = {})
    {
        link = url, name = QUrl(url).fileName(), folder = Files + version;
        QVERIFY(write(Saved, Earlier));
        open(catalogueWith(version, url, extra));
    }
    void serve(const Serve &answer, const QByteArray &at = {}) { server.on(at.isEmpty() ? linkPath() : at, answer); }
    void start();
    void finish(const Expect &e);
    void fetch()
    {
        QFETCH(Serve, answer);
        QFETCH(Expect, expect);
        serve(answer);
        start();
        finish(expect);
    }
private slots:
    void initTestCase()
    {
        QVERIFY(QSslSocket::supportsSsl()); // Qt loads the TLS library at run time: without it https: fails
        plainTls = QSslConfiguration::defaultConfiguration();
    }
    void init()
    {
        startTest();
        QDir().mkpath(home->filePath("h/u"));
        setHome(home->filePath("h/u"));
        seen.clear(), lostAt.clear(), backs = 0;
    }
    void cleanup()
    {
        window.reset();
        QSslConfiguration::setDefaultConfiguration(plainTls);
        if (std::exchange(mounted, false))
            QProcess::execute(QString("umount"), {home->filePath("h/u")});
        endTest();
    }

    // Names that would reach outside their folder, or that Windows reads as a device, a stream or another name, are
    // refused before anything is asked; names that look odd but are sound are kept as they are.
    void names_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Expect>("expect");
        const auto add = [](const QString &version, const QString &url, const Expect &e) {
            row((version == "1.0" ? url : version).left(40)) << version << url << e;
        };
        for (const char *version : {"1.0/../../x", "..\\..\\x", "1.0/nul", "1.0 ", "1.0\n", "1.0:stream"})
            add(version, Link, failed(CannotSave, {}));
        for (const char *name : {"aux.exe", "%0A.exe"})
            add("1.0", "http://a.example/" + QString(name), failed(CannotSave, {}));
#ifndef Q_OS_WIN // Windows reads a trailing dot or a backslash as the file system's own, before the program sees it
        add("1.0.", Link, failed(CannotSave, {}));
        add("1.0", "http://a.example/..%5C..%5Cevil.exe", failed(CannotSave, {}));
#endif
        for (const char *url : {"file:///etc/passwd", "ftp://files.example/a.exe", "http:///dl/a.exe", "/dl/a.exe"})
            add("1.0", url, failed(NotFound, {}));
        for (const char *url :
             {"http://a.example/dl/..%2F..%2Fevil.exe?name=..%2Fx.exe", "http://user:secret@files.example/dl/setup.exe",
              "http://files.example/dl/Bản cài (x64).exe"})
            add("1.0", QString::fromUtf8(url), saved());
        for (const char *version : {"%2E%2E", "Bản 1 ~ (x64)", "", "2.0/beta"})
            add(QString::fromUtf8(version), Link, saved());
        add(QString("%1/%1/%1").arg(QString(90, 'v')), Link, saved()); // past 260 characters
        add("1.0", Link + '?' + QString(2100, 'a'), saved()); // past 2,083
        // No name, or a folder's.
        add("1.0", "http://files.example/dl/", failed(CannotSave));
        add("", "http://files.example/dl/1.0", failed(CannotSave));
    }
    void names()
    {
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(Expect, expect);
        openAt(version, url);
        serve(always(reply(200, Body)));
        start();
        finish(expect);
    }

    // A move is followed, and a drop resumed where it leads; https: is refused for the server's
    // self-signed certificate, and never followed down to http:.
    void moves_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        columns();
        const QString secure = "https://secure.example/dl/a.exe";
        const Sent tunnel {0, -1, {}, "secure.example:443", "CONNECT"};
        const auto move
                = [](int code, const QByteArray &to) { return always(reply(code, {}, "Location: " + to + "\r\n")); };
        Expect mirrored = saved({Get, {0, -1, {}, "/m/a.exe"}, {86, 1000, V1, "/m/a.exe"}});
        mirrored.from = "http://mirror.example/m/a.exe";
        QTest::newRow("to a mirror") << Link << true << move(302, mirrored.from.toLatin1())
                                     << mirrored.midway(": 0.0 MB/0.7 MB", "0-716800 1000");
        QTest::newRow("https") << secure << false << always(reply(200, Body)) << failed(NotFound, {tunnel});
        Expect trusted = saved({tunnel, Get});
        trusted.from = secure;
        QTest::newRow("https, trusted") << secure << true << always(reply(200, Body)) << trusted;
        QTest::newRow("https, down to http:")
                << secure << true << move(302, "http://a.example/m/a.exe") << failed(NotFound, {tunnel, Get});
    }
    void moves()
    {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        QSslConfiguration trusting = plainTls;
        trusting.setCaCertificates({TestServer::tls()});
        QSslConfiguration::setDefaultConfiguration(trusted ? trusting : plainTls);
        openAt("1.0", url);
        serve(inTurn({cut(reply(200, Body, ETag), 1000), partial(1000, Body, ETag)}), "/m/a.exe");
        fetch();
    }

    // Nothing of an answer that is no whole file is saved. A busy server's Retry-After (tenths of seconds in the
    // test build) is waited out, at most 60 s (6 s here).
    void answers_data()
    {
        columns();
        QTest::newRow("404 page") << always(reply(404, "<h1>gone</h1>")) << failed(NotFound);
        QTest::newRow("empty body") << always(reply(200, {})) << failed(NotFound);
        QTest::newRow("cut short, no ranges") << always(cut(reply(200, Body), 1000)) << failed(Interrupted);
        QTest::newRow("no length, dropped") << always(chunked(Body.left(Drop), false, ETag)) << failed(Interrupted);
        QTest::newRow("never answers") << always({{}, -1, true}) << failed(NotFound);
        QTest::newRow("closed after the last byte")
                << always(chunked(Body, false, "Content-Length: 716800\r\n" + ETag)) << saved();
        QTest::newRow("2^63 - 1") // wraps when added to
                << always({"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", -1, true})
                << failed(CannotSave);
        QTest::newRow("429, 100000") << inTurn({reply(429, "", "Retry-After: 100000\r\n"), reply(200, Body)})
                                     << saved({Get, {6000}}).midway(Initial, "hidden");
    }
    void answers()
    {
        openAt("1.0");
        fetch();
    }

    // A drop is resumed only where a strong validator proves the bytes are the same file, else started over.
    void resumeByValidator_data()
    {
        columns();
        const QByteArray modified = "Last-Modified: Sun, 06 Dec 2026 10:00:00 GMT\r\n";
        const QByteArray weak = "ETag: W/\"v1\"\r\nAccept-Ranges: bytes\r\n";
        QTest::newRow("ETag, same file") << dropThen(ETag, {partial(Drop, Body, ETag)}) << saved({Get, Resume});
        QTest::newRow("ETag, replaced") << dropThen(ETag, {reply(200, NewBody, "ETag: \"v2\"\r\n")})
                                        << saved({Get, Resume}, NewBody, 1);
        QTest::newRow("Last-Modified") << dropThen(modified, {partial(Drop, Body, modified)})
                                       << saved({Get, {86, Drop, modified.mid(15, 29)}});
        QTest::newRow("weak ETag, replaced") // no validator: started over
                << dropThen(weak, {reply(200, NewBody, weak)}) << saved({Get, {86}}, NewBody, 1);
        QTest::newRow("drops at one point") << dropThen(ETag, {cut(partial(Drop, Body, ETag), 0)})
                                            << failed(Interrupted, {Get, Resume, {103, Drop, V1}, {335, Drop, V1}});
        const QList<QPair<const char *, Reply>> refused {
                {"another total", partial(Drop, Body, {}, Size + 1)},
                {"another ETag", partial(Drop, Body, "ETag: \"v2\"\r\n")},
                {"another start", partial(0, Body)},
                {"500", reply(500, "oops")},
                {"compressed", partial(Drop, qCompress(Body).mid(4), "Content-Encoding: deflate\r\n")}};
        for (const auto &[name, answer] : refused)
            row(QString("resume: ") + name) << dropThen(ETag, {answer}) << failed(Interrupted, {Get, Resume});
    }
    void resumeByValidator()
    {
        openAt("1.0");
        fetch();
    }

    // Without a validator, a sha256 in the catalogue vouches for appended bytes, and for any file saved.
    void resumeByDigest_data()
    {
        QTest::addColumn<QString>("sha256");
        columns();
        const QString sum = sha256(Body), mixed = sum.left(32).toUpper() + sum.mid(32);
        const QByteArray ranges = "Accept-Ranges: bytes\r\n";
        QTest::newRow("same file") << sum << dropThen(ranges, {partial(Drop, Body, ranges)}) << saved({Get, Again});
        Expect old = failed(Damaged, {Get, Again, Get});
        old.restarts = 1;
        QTest::newRow("of the old, replaced")
                << sum << dropThen(ranges, {partial(Drop, NewBody, ranges), reply(200, NewBody, ranges)}) << old;
        QTest::newRow("200 starts over") << mixed << dropThen(ETag, {reply(200, Body, ETag)})
                                         << saved({Get, Resume}, Body, 1);
        QTest::newRow("wrong") << sha256(Body + 'x') << always(reply(200, Body)) << failed(Damaged);
        QTest::newRow("malformed") << sum.left(63) << always(reply(200, Body)) << failed(Damaged, {});
    }
    void resumeByDigest()
    {
        QFETCH(QString, sha256);
        openAt("1.0", Link, {{"sha256", sha256}});
        fetch();
    }

    // The face while bytes come, and the whole stop inside the click.
    void stop()
    {
        openAt("1.0");
        serve(always({reply(200, pattern(8 << 20)).bytes, -1, false, 16 * 1024}));
        start();
        QTRY_VERIFY_WITH_TIMEOUT(label("lbl_Total")->text().contains(QRegularExpression("[4-9]\\.. MB/")), 30000);
        verifyFace({true, true, true, said(" đang tải ..."), ": %n MB/8.0 MB", ": %n Mb/s", "0-8388608 %n"});
        QVERIFY(label("lbl_Speed")->text().contains(QRegularExpression(": (0\\.[2-9]|[12]\\.[0-9])[0-9] Mb/s")));
        clickDownload();
        QCOMPARE(boxes.size(), 1);
        finish(failed(Stopped));
    }

    // On a small volume a file that leaves room to spare (16 MiB, or half the free space) is saved; one a byte
    // larger, or that fills the disk in its last bytes (within the file's buffer), is not.
    void freeSpace_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<bool>("sized");
        QTest::addColumn<int>("over"); // bytes over what it may fill
        QTest::addColumn<QString>("text");
        QTest::newRow("just enough") << "size=17m" << true << 0 << QString();
        QTest::newRow("a byte short") << "size=40m" << true << 1 << CannotSave;
        QTest::newRow("full in the last 100 bytes") << "size=12k" << false << 100 << CannotSave;
    }
    void freeSpace()
    {
        QFETCH(QString, volume);
        QFETCH(bool, sized);
        QFETCH(int, over);
        QFETCH(QString, text);
        const QStringList tmpfs {"-t", "tmpfs", "-o", volume, "tmpfs", home->filePath("h/u")};
        if (!(mounted = QProcess::execute(QString("mount"), tmpfs) == 0))
            QSKIP("a small volume for HOME is a tmpfs, which only root on Linux can mount here");
        openAt("1.0");
        const qint64 free = QStorageInfo(home->filePath(Files)).bytesAvailable();
        const QByteArray file = pattern((sized ? free - qMin(qint64(16 << 20), free / 2) : free) + over);
        serve(always(sized ? reply(200, file) : chunked(file)));
        start();
        finish(text.isEmpty() ? saved({Get}, file) : failed(text));
    }

#ifdef Q_OS_WIN
    // Windows waits a while for a reader that holds the file, one that lets go once the new copy is tagged, and a
    // scanner that removes the new copy.
    void heldFile_data()
    {
        QTest::addColumn<int>("holder"); // 0: none, the new copy removed; 1: held; 2: let go once tagged
        QTest::addColumn<Expect>("expect");
        QTest::newRow("new copy removed") << 0 << failed(CannotSave);
        QTest::newRow("held open") << 1 << failed(CannotSave);
        QTest::newRow("held until tagged") << 2 << saved();
    }
    void heldFile()
    {
        QFETCH(int, holder);
        QFETCH(Expect, expect);
        openAt("1.0");
        QFile held(home->filePath(Saved)); // shares no deletion, as an antivirus or an open installer
        QVERIFY(!holder || held.open(QIODevice::ReadOnly));
        const QDir at(home->filePath(folder));
        QTimer tagged; // from the window's own thread, which never waits; under Wine a stream is a file
        connect(&tagged, &QTimer::timeout, [&] {
            if (!at.entryList({name + ".*:Zone.Identifier"}).isEmpty())
                held.close();
        });
        serve(always(reply(200, Body)));
        start();
        connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [&](const QString &message) {
            if (message == said(" đang lưu file ...") && holder == 2)
                tagged.start(10);
            for (const QString &copy :
                 message == said(" đang lưu file ...") && !holder ? at.entryList({name + ".*"}) : QStringList())
                QVERIFY(QFile::remove(at.filePath(copy)));
        });
        finish(expect);
    }
#endif

    // Closing the window ends a download at once and leaves the earlier copy alone; a file all in is saved first.
    void closeWhileDownloading_data()
    {
        QTest::addColumn<bool>("allIn");
        QTest::newRow("transferring") << false;
        QTest::newRow("every byte in") << true; // at the last byte's report, before the reply has ended
    }
    void closeWhileDownloading()
    {
        QFETCH(bool, allIn);
        openAt("1.0");
        serve(always(allIn ? reply(200, Body) : Reply {reply(200, pattern(8 << 20)).bytes, -1, false, 16 * 1024}));
        QByteArray atClose;
        connect(bar(), &QProgressBar::valueChanged, window.get(), [&](int value) {
            if (atClose.isNull() && value > 0 && (!allIn || value == Body.size()))
                click("btnClose"), atClose = read(Saved);
        });
        clickDownload();
        QTRY_VERIFY(!atClose.isNull());
        QVERIFY(!window->isVisible());
        window.reset();
        QCOMPARE(files() << sha256(atClose) << sha256(read(Saved)),
                 QStringList({Saved, sha256(allIn ? Body : Earlier), sha256(allIn ? Body : Earlier)}));
        QCOMPARE(boxes.size(), int(allIn));
    }

    // While the first download settles the face is idle: another product picked and "Tải về" pressed then download
    // it (of unknown size), and the first outcome keeps its name.
    void twoDownloads()
    {
        open(QByteArray("{'P':{'data':{'1.0':{'active':true,'downloadlink':'http://files.example/dl/setup.exe'}}},"
                        "'Q':{'data':{'2.0':{'active':true,'downloadlink':'http://files.example/dl/b.exe'}}}}")
                     .replace('\'', '"'));
        server.on("/dl/setup.exe", reply(200, Body));
        server.on("/dl/b.exe", chunked(NewBody));
        QStringList seen;
        connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [&](const QString &message) {
            seen << message;
            if (message == QString("setup.exe đang lưu file ..."))
                window->findChild<QComboBox *>("cbName")->setCurrentText("Q"), clickDownload();
            if (message == QString("b.exe đang tải ...")) // the buttons act on the first
                click("btnInstall"), click("btnOpen");
        });
        clickDownload();
        QVERIFY(waitForBoxes(2));
        // The status bar's messages in turn, then the two boxes' texts.
        const QStringList told {"setup.exe đang tải ...",        "setup.exe đang lưu file ...",
                                "setup.exe tải về hoàn tất ...", "b.exe đang tải ...",
                                "b.exe đang lưu file ...",       "b.exe tải về hoàn tất ...",
                                "setup.exe tải về hoàn tất",     "b.exe tải về hoàn tất"};
        QCOMPARE(seen << boxes[0].text << boxes[1].text, told);
        verifyFace({false, true, true, QString("b.exe tải về hoàn tất ...")});
        const QString second = Files + "2.0/b.exe";
        QCOMPARE(desktop,
                 QList<QUrl>({QUrl::fromLocalFile(home->filePath(Saved)),
                              QUrl::fromLocalFile(home->filePath(Files + "1.0"))}));
        QCOMPARE(files() << sha256(read(Saved)) << sha256(read(second)),
                 QStringList({Saved, second, sha256(Body), sha256(NewBody)}));
        QVERIFY(QMetaObject::invokeMethod(window.get(), "networkReplyProgress", Q_ARG(qint64, 3ll << 30),
                                          Q_ARG(qint64, 5ll << 30)));
        QCOMPARE(label("lbl_Total")->text(), QString(": 3072.0 MB/5120.0 MB"));
        QCOMPARE(double(bar()->value()) / bar()->maximum(), 0.6); // past what the bar's int holds
    }
};
void DownloadTest::start()
{
    hadFolder = QFileInfo::exists(home->filePath(folder));
    had = QFileInfo::exists(home->filePath(folder + '/' + name));
    connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [this](const QString &message) {
        seen.append({message, face()});
        if (message == said(" mất kết nối, đang thử lại ..."))
            lostAt << server.now();
    });
    connect(bar(), &QProgressBar::valueChanged, window.get(),
            [this, last = 0](int value) mutable { backs += value >= 0 && value < std::exchange(last, value); });
    verifyFace({false, had, hadFolder, QString(), Initial});
    clickDownload();
}
// One box; the face at each status (started; each loss, the amounts kept and nothing coming in, and asked again;
// saving; the outcome) and after it; the requests; the files; what the file buttons open; the tag of the origin.
void DownloadTest::finish(const Expect &e)
{
    QVERIFY(waitForBoxes(1));
    QTRY_COMPARE(button("btnDownload")->text(), QString("  Tải về"));
    QTest::qWait(50); // a second box would show by now
    const bool ok = e.text.isEmpty(), stopped = e.text == Stopped;
    const QString text = ok ? said(" tải về hoàn tất") : e.text, saving = said(" đang lưu file ...");
    const QString outcome = ok ? text + " ..." : stopped ? QString("Tiến trình tải đã hủy.") : text;
    const QString file = QDir::cleanPath(folder + '/' + name);
    QStringList shown, story, wanted, sent, seenSent;
    for (const Box &box : boxes)
        shown << QString("%1 %2: %3").arg(box.icon).arg(box.title, box.text);
    const int icon = ok ? QMessageBox::Information : stopped ? QMessageBox::Warning : QMessageBox::Critical;
    QCOMPARE(shown, QStringList(QString("%1 %2: %3").arg(icon).arg(ok ? "Thông báo" : "Lỗi", text)));
    const Face started {true, had, hadFolder, said(" đang tải ..."), Initial};
    const QString lost = said(" mất kết nối, đang thử lại ...");
    Face waiting {true, had, hadFolder, lost, e.total, ": 0.00 Mb/s", e.bar};
    Face again = waiting;
    again.status = started.status;
    for (const Sent &request : e.sent)
        wanted << (wanted.isEmpty() ? started.lines() : QStringList())
               << (request.waitMs ? waiting.lines() + again.lines() : QStringList());
    wanted << (e.sent.isEmpty() ? QStringList()
                       : ok     ? Face {false, had, hadFolder, saving}.lines()
                                : QStringList("status " + saving))
           << "status " + outcome;
    for (const auto &[status, lines] : seen)
        story << (status == started.status || status == waiting.status || (ok && status == saving)
                          ? lines
                          : QStringList("status " + status));
    QCOMPARE(asExpected(story, wanted), wanted);
    verifyFace({false, ok || had, ok || hadFolder, outcome});
    QCOMPARE(backs, e.restarts);
    for (int i = 1, k = 0; i < server.requests.size(); ++i) { // a wait up to twice (or 60 ms more) as foreseen
        const Request &r = server.requests[i];
        const int wait = e.sent.value(i - 1).waitMs, gap = wait ? r.arrived - lostAt.value(k++, 1 << 30) : 0;
        const QByteArray range = r.header("Range");
        seenSent << Sent {gap >= wait * 9 / 10 - 2 && gap < qMax(wait * 2 - 20, wait + 60) ? wait : gap,
                          range.isEmpty() ? -1 : range.mid(6, range.size() - 7).toLongLong(), r.header("If-Range"),
                          r.path, r.method}
                            .line({});
    }
    for (const Sent &request : e.sent)
        sent << request.line(linkPath());
    QCOMPARE(seenSent.join('\n'), sent.join('\n'));
    QMap<QString, QByteArray> expected {{Saved, Earlier}};
    if (ok)
        expected[file] = e.file;
    QStringList found = files(), wantedFiles = expected.keys(); // no temporary file
    for (const QString &path : expected.keys())
        found << sha256(read(path)), wantedFiles << sha256(expected[path]);
    QCOMPARE(found, wantedFiles);
    click("btnInstall"); // a disabled button hands nothing over
    click("btnOpen");
    const QList<QUrl> opened {QUrl::fromLocalFile(home->filePath(folder + '/' + name)),
                              QUrl::fromLocalFile(home->filePath(folder))};
    QCOMPARE(desktop, opened.mid(ok || had ? 0 : 1, (ok || had) + (ok || hadFolder)));
#ifdef Q_OS_WIN
    const QUrl source(e.from.isEmpty() ? link : e.from); // less a password
    const QByteArray host = source.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    if (ok)
        QCOMPARE(read(file + ":Zone.Identifier"),
                 "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=http://" + server.requests[0].header("Host") + CataloguePath
                         + "\r\nHostUrl=" + (host.size() > 2083 ? "about:internet" : host) + "\r\n");
#endif
}
QTEST_MAIN(DownloadTest)
#include "tst_download.moc"
