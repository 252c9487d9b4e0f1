// Hostile input through the panel's real paths: a real HTTPS server on 127.0.0.1 that
// answers badly, a settings file that is not what it should be, and kernel files far from
// their usual shape. Whatever comes in, nothing crashes and the panel shows what it last
// accepted. Run under scripts/test --sanitize as well, where any memory error or leak fails.

#include "temperature.h"
#include "weather.h"
#include "widget.h"

#include "fixturefile.h"
#include "httpsstub.h"
#include "netdevfixture.h"
#include "pictures.h"
#include "sysfsfixture.h"
#include "testhome.h"
#include "messagelog.h"
#include "weatherdisplay.h"
#include "weatherservice.h"

#include <dcircleprogress.h>

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <malloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(HttpsStub::Answer)

namespace {
const QByteArray firstAnswer = R"({"wea":"A","air_level":"B","tem":"25","city":"C","wea_img":"qing"})";
const QByteArray laterAnswer = R"({"wea":"L","air_level":"M","tem":"9","city":"N","wea_img":"yu"})";
const QString firstLine1 = QStringLiteral("A | B");
const QString firstLine2 = QStringLiteral("25℃  C");
const QString loading1 = QStringLiteral("加载中1");
constexpr int megabyte = 1024 * 1024;
// The members of an answer that shows X | Y, 1℃  Z and wu.
const QByteArray weatherMembers = R"("wea":"X","air_level":"Y","tem":"1","city":"Z","wea_img":"wu")";

// That answer, with a member of blanks before it that makes it `bytes` longer and more.
QByteArray padded(qint64 bytes)
{
    return "{\"pad\":\"" + QByteArray(int(bytes), ' ') + "\"," + weatherMembers + "}";
}
// The limits of a transfer that a stuck transport never ends, and the network thread's time to
// end it after its deadline.
constexpr int stuckSilenceMs = 200;
constexpr int stuckDeadlineMs = 300;
constexpr int stuckWatchMs = 200;
// How far above its memory before an answer the panel may stay after it: a few MiB.
constexpr qint64 memoryBackKb = 4096;

// A figure of the process's memory in kB, from its status: VmRSS, VmHWM.
qint64 memoryKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resident memory in kB, only printed: the leak checker of the sanitizer build is what judges.
qint64 residentKb()
{
    return memoryKb("VmRSS");
}

// The threads of this process.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A transport stuck in every transfer it is sent, as one that cannot be interrupted: it holds
// its network thread until the test lets it go, then ends the transfer as given up.
class StuckTransport : public WeatherTransport
{
public:
    explicit StuckTransport(QSemaphore &letGo)
        : letGo(letGo)
    {
    }
    void send(quint64 id, const WeatherRequest &, const TransferLimits &) override
    {
        letGo.acquire();
        WeatherReply reply;
        reply.givenUpFor = QStringLiteral("let go by the test");
        emit finished(id, reply);
    }
    void giveUp(quint64) override {}

private:
    QSemaphore &letGo;
};

// Starts the peak of resident memory (VmHWM) afresh from what is resident now.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Sets or clears a directory's immutable flag, which stops even root from adding, removing
// or renaming entries in it: the one way to get a read-only directory when tests run as root.
bool setImmutable(const QString &dir, bool immutable)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

bool canCreateIn(const QString &dir)
{
    QFile probe(dir + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}

QByteArray headerLines(int bytes)
{
    QByteArray lines;
    for (int i = 0; lines.size() < bytes; ++i)
        lines += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(1000, 'h') + "\r\n";
    return lines;
}

QByteArray gzipped(const QByteArray &data)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    gzip.write(data);
    gzip.closeWriteChannel();
    gzip.waitForFinished(60000);
    return gzip.readAllStandardOutput();
}

// The longest time the event loop went without running a timer of 10 ms: how long a click
// on the panel would have waited for its menu.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        clock.start();
        connect(&timer, &QTimer::timeout, this, [this] {
            longest = qMax(longest, clock.restart());
        });
        timer.start(10);
    }
    qint64 longestMs() const { return qMax(longest, clock.elapsed()); }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

// The offscreen platform says at every menu that it can neither raise it nor grab the
// keyboard: hundreds of such lines would bury a failure's own in the log.
QtMessageHandler qtTestHandler = nullptr;
void dropOffscreenMenuWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support raise()")
        || message == QLatin1String("This plugin does not support grabbing the keyboard"))
        return;
    qtTestHandler(type, context, message);
}

// Opens the block's menu the way a right click does, through the event loop, and tells
// how long it took to show.
qint64 menuOpeningMs(QWidget *block)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::postEvent(block, new QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                                            block->mapToGlobal(QPoint(2, 2))));
    QMenu *menu = nullptr;
    if (!QTest::qWaitFor([&] {
            menu = block->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
            return menu && menu->isVisible();
        }, 10000))
        return -1;
    const qint64 ms = clock.elapsed();
    menu->hide();
    return ms;
}

constexpr bool underSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// A right click is answered within this; the sanitizers slow everything several times over.
constexpr qint64 responsiveMs = underSanitizer ? 1000 : 200;

struct AnswerRun {
    int count = 0;
    int failed = 0;
    qint64 warmKb = -1; // resident, trimmed, once `warm` answers were handled
};

// Each block asks again as soon as its answer is handled, until `total` answers were, on an
// event loop of its own: a polling wait would sleep between the answers. The blocks' own
// refresh is stopped, as a long run would outlast it and add a request.
AnswerRun answerRepeatedly(const QList<Weather *> &blocks, int total, int warm, int limitMs)
{
    AnswerRun run;
    int asked = blocks.size(); // each block's own first request
    QEventLoop loop;
    for (Weather *block : blocks) {
        block->findChild<QTimer *>(QStringLiteral("refreshTimer"))->stop();
        QObject::connect(client(*block), &WeatherClient::finished, block, [&, block](const WeatherReply &reply) {
            run.failed += reply.networkError != QNetworkReply::NoError;
            if (++run.count == warm) {
                malloc_trim(0);
                run.warmKb = residentKb();
            }
            if (run.count == total) {
                loop.quit();
            } else if (asked < total) {
                ++asked;
                QTimer::singleShot(0, block, [block] { block->reflashWeather(); });
            }
        });
    }
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return run;
}

// Ends a process the test started, however the test ends.
struct Stop {
    QProcess &process;
    ~Stop()
    {
        process.kill();
        process.waitForFinished();
    }
};

enum class SettingsCase { Unreadable, Directory, ReadOnlyDirectory, OtherGroups, Garbage };
}
Q_DECLARE_METATYPE(SettingsCase)

class TestHostile : public QObject
{
    Q_OBJECT

private:
    TestHome home;
    QTemporaryDir dir;
    QScopedPointer<WeatherService> service;
    HttpsStub *stub = nullptr; // the service's
    QScopedPointer<HttpsStub> untrusted; // its certificate is not among the trusted ones
    QScopedPointer<Widget> tickingPanel;

    static Weather &useServer(Weather &block, const HttpsStub &server) { return askV6(block, server.host()); }

    // The stand-alone stub in a process of its own, so that only the panel's memory is
    // counted here, answering with the body file: its host, or nothing where it did not start.
    QByteArray startOwnProcessStub(QProcess &server, const QString &body, const QStringList &options)
    {
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/tools/weatherstub");
        if (!QFileInfo::exists(tool))
            return {};
        if (underSanitizer) { // the stub is the test's, and no leak of its own is looked for
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS"))
                                   + QStringLiteral(":detect_leaks=0:fast_unwind_on_malloc=1"));
            server.setProcessEnvironment(environment);
        }
        server.start(tool, QStringList{QStringLiteral("--cert-dir"), service->certificateDir(),
                                       QStringLiteral("--body"), body} + options);
        if (!server.waitForReadyRead(30000))
            return {};
        const QByteArray host = server.readLine().trimmed();
        return host.startsWith("127.0.0.1:") ? host : QByteArray();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply *>();
        qtTestHandler = qInstallMessageHandler(dropOffscreenMenuWarnings);
        service.reset(new WeatherService);
        QVERIFY(service->isReady());
        stub = &service->server();
        untrusted.reset(new HttpsStub(service->untrustedCertificateDir()));
        QVERIFY(untrusted->start());
    }
    void init()
    {
        stub->setAnswer({200, firstAnswer, 0, false, {}});
        stub->targets.clear();
        untrusted->targets.clear();
    }

    void answers_data()
    {
        QTest::addColumn<HttpsStub::Answer>("answer");
        QTest::addColumn<bool>("fromUntrusted");
        QTest::addColumn<bool>("accepted"); // shows X | Y, 1℃  Z and wu; otherwise the display stays
        QTest::addColumn<bool>("givenUp");  // the transfer is given up before its end

        const auto ok = [](const QByteArray &body) { return HttpsStub::Answer{200, body, 0, false, {}}; };

        QTest::newRow("20 MB of text") << ok(QByteArray(20 * megabyte, 'x')) << false << false << true;
        QByteArray bigArray = "[" + QByteArray("{" + weatherMembers + "},").repeated(20 * megabyte / 70) + "{}]";
        QTest::newRow("20 MB array of answers") << ok(bigArray) << false << false << false;
        // A weather answer is a few hundred bytes; one of 20 MB is no answer, whatever it holds.
        QTest::newRow("20 MB object with the weather in it")
            << ok(padded(20 * megabyte)) << false << false << false;

        QTest::newRow("objects nested deeper than the parser allows")
            << ok(QByteArray("{\"a\":").repeated(5000) + "1" + QByteArray("}").repeated(5000)) << false << false << false;
        QTest::newRow("arrays nested 100000 deep")
            << ok("{" + weatherMembers + ",\"deep\":" + QByteArray("[").repeated(100000)
                  + QByteArray("]").repeated(100000) + "}")
            << false << false << false;

        // Strings that are not UTF-8; the answer is otherwise a good one.
        const QList<QPair<const char *, QByteArray>> badStrings = {
            {"invalid UTF-8: a lone continuation byte", "\x80"},
            {"invalid UTF-8: a sequence cut short", "\xe5\x8c"},
            {"invalid UTF-8: an overlong slash", "\xc0\xaf"},
            {"invalid UTF-8: an encoded surrogate", "\xed\xa0\x80"},
            {"invalid UTF-8: past U+10FFFF", "\xf4\x90\x80\x80"},
            {"invalid UTF-8: bytes FE FF", "\xfe\xff"},
        };
        for (const auto &bad : badStrings)
            QTest::newRow(bad.first) << ok(R"({"wea":"晴)" + bad.second + R"(","air_level":"Y","tem":"1","city":"Z","wea_img":"wu"})")
                                     << false << false << false;
        QTest::newRow("invalid UTF-8 between members") << ok("{" + weatherMembers + "\xff}") << false << false << false;

        HttpsStub::Answer cutInside = ok(laterAnswer);
        cutInside.cutAfter = 30;
        QTest::newRow("cut off inside the object") << cutInside << false << false << false;
        // What arrived is a whole object, but the transfer broke off before its end.
        HttpsStub::Answer cutAfterObject = ok(laterAnswer + QByteArray(200, ' '));
        cutAfterObject.cutAfter = laterAnswer.size();
        QTest::newRow("cut off after a whole object") << cutAfterObject << false << false << false;

        // The stub's host is only known at run time, so the Location is filled in by the test.
        QTest::newRow("redirect with no body") << HttpsStub::Answer{302, {}, 0, false, "Location: %1\r\n"} << false << false << false;
        QTest::newRow("redirect with a page")
            << HttpsStub::Answer{302, "<html>Moved</html>", 0, false, "Location: %1\r\n"} << false << false << false;

        QTest::newRow("untrusted certificate") << ok(laterAnswer) << true << false << false;

        // Qt's parser keeps the last of a key given twice, and leaks the value it replaces
        // (the sanitizer run's suppression file says why that is not ours).
        QTest::newRow("a key given twice") << ok("{\"wea\":[{}]," + weatherMembers + "}") << false << true << false;

        // Bodies over the cap that come at once, with and without a length: what would parse
        // if it were taken in whole is a good answer.
        QTest::newRow("2 MB in one batch") << ok(padded(2 * megabyte)) << false << false << false;
        HttpsStub::Answer noLength = ok(padded(2 * megabyte));
        noLength.noLength = true;
        QTest::newRow("2 MB in one batch, no length") << noLength << false << false << false;
        noLength.body = padded(5 * megabyte);
        QTest::newRow("5 MB in one batch, no length") << noLength << false << false << false;
        HttpsStub::Answer chunked = ok(padded(20 * megabyte));
        chunked.chunked = true;
        QTest::newRow("20 MB in chunks, no length") << chunked << false << false << true;
        HttpsStub::Answer fitting = ok(padded(megabyte - 200));
        fitting.chunked = true;
        QTest::newRow("just under the cap, in chunks") << fitting << false << true << false;

        // Compressed though the panel asked for the body as it is.
        HttpsStub::Answer gzip = ok(gzipped("{" + weatherMembers + "}"));
        gzip.extraHeaders = "Content-Encoding: gzip\r\n";
        QTest::newRow("a good answer in gzip") << gzip << false << false << true;
        gzip.body = gzipped(padded(20 * megabyte));
        QTest::newRow("20 MB inflated from gzip") << gzip << false << false << true;
        gzip.noLength = true;
        QTest::newRow("20 MB inflated from gzip, no length") << gzip << false << false << true;
        HttpsStub::Answer identity = ok("{" + weatherMembers + "}");
        identity.extraHeaders = "Content-Encoding: identity\r\n";
        QTest::newRow("encoding named as none") << identity << false << true << false;

        // Headers past what any answer needs.
        HttpsStub::Answer bigHeaders = ok("{" + weatherMembers + "}");
        bigHeaders.extraHeaders = headerLines(megabyte);
        QTest::newRow("1 MB of header lines") << bigHeaders << false << false << true;
        bigHeaders.extraHeaders = "X-Pad: " + QByteArray(4 * megabyte, 'h') + "\r\n";
        QTest::newRow("one header line of 4 MB") << bigHeaders << false << false << true;
        bigHeaders.extraHeaders = "X-Pad: " + QByteArray(int(WeatherClient::maxHeaderBytes), 'h') + "\r\n";
        QTest::newRow("headers just over the limit") << bigHeaders << false << false << true;
    }
    void answers()
    {
        QFETCH(HttpsStub::Answer, answer);
        QFETCH(bool, fromUntrusted);
        QFETCH(bool, accepted);
        QFETCH(bool, givenUp);

        Weather block;
        useServer(block, *stub);
        block.resize(80, 46);
        // Only the limits under test end a transfer here, not a clock.
        client(block)->setRequestTimeouts(600000, 600000);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(display(block).weather->text(), firstLine1);

        HttpsStub &server = fromUntrusted ? *untrusted : *stub;
        const QByteArray elsewhere = "/elsewhere/?version=v6";
        answer.extraHeaders.replace("%1", "https://" + server.host().toLatin1() + elsewhere);
        server.setAnswer(answer);
        stub->targets.clear();
        useServer(block, server);
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        connect(client(block), &WeatherClient::finished, &block,
                [&error](const WeatherReply &reply) { error = reply.networkError; });
        QSignalSpy received(&server, &HttpsStub::requestReceived);
        // The first menu of a process loads what menus need; once done, what is timed below
        // is the answer's doing.
        QVERIFY(menuOpeningMs(&block) >= 0);
        StallMeter stalls;
        block.reflashWeather();
        QVERIFY(fromUntrusted || received.wait(10000));
        const qint64 menuMs = menuOpeningMs(&block);
        // Large bodies take their time under the sanitizers.
        QVERIFY(handled(block, finished, 2, underSanitizer ? 120000 : 20000));
        qInfo("%s: menu in %lld ms, longest stall %lld ms", QTest::currentDataTag(), menuMs, stalls.longestMs());
        // A right click is answered at once while the answer comes in.
        QVERIFY2(menuMs >= 0 && menuMs < responsiveMs, qPrintable(QString::number(menuMs)));
        QVERIFY2(stalls.longestMs() < responsiveMs, qPrintable(QString::number(stalls.longestMs())));
        if (givenUp)
            QCOMPARE(error, QNetworkReply::OperationCanceledError);

        const Display labels = display(block);
        QCOMPARE(labels.weather->text(), accepted ? QStringLiteral("X | Y") : firstLine1);
        QCOMPARE(labels.temperatureAndCity->text(), accepted ? QStringLiteral("1℃  Z") : firstLine2);
        QCOMPARE(shown(labels.icon), picture(accepted ? QStringLiteral("wu") : QStringLiteral("qing")));
        if (fromUntrusted) {
            QVERIFY(untrusted->targets.isEmpty());
        } else {
            QCOMPARE(stub->targets.size(), 1); // a redirect is not followed
            QVERIFY(!stub->targets.first().startsWith(elsewhere));
        }

        // The next good answer is shown as usual.
        useServer(block, *stub);
        stub->setAnswer({200, laterAnswer, 0, false, {}});
        block.reflashWeather();
        QVERIFY(handled(block, finished, 3));
        QCOMPARE(display(block).weather->text(), QStringLiteral("L | M"));
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("9℃  N"));
        QCOMPARE(shown(display(block).icon), picture(QStringLiteral("yu")));
    }

    // Servers that send more than any answer, or too slowly, against the real transport in a
    // process of their own, so that only the panel's memory counts here. Each answer ends by
    // the limit it is over (or, where the server is only odd, is taken), says why, is not asked
    // again before the next refresh, and leaves the panel's memory where it was and its
    // threads as many as before; the next good answer is shown. What each costs is printed:
    // the time to give up, the rise of the peak of resident memory and what stays after it.
    void hostileServers_data()
    {
        QTest::addColumn<QStringList>("framing"); // the stand-alone stub's options
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("silenceMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("asks");           // requests to the server; the last one is judged
        QTest::addColumn<QString>("givenUpFor"); // how the reason begins; empty: answered
        QTest::addColumn<int>("peakKb");         // the most the peak of resident memory may rise

        const int none = 600000;
        const QString longLine = QStringLiteral("a header line is over %1 bytes").arg(WeatherClient::maxHeaderLineBytes);
        const QString longHeaders = QStringLiteral("its headers are over %1 bytes").arg(WeatherClient::maxHeaderBytes);
        const QString largeBody = QStringLiteral("its body is over %1 bytes").arg(WeatherClient::maxAnswerBytes);
        const auto option = [](const char *name, int value) {
            return QStringList{QString::fromLatin1(name), QString::number(value)};
        };
        const int headersKb = 1024; // what a give-up in the headers may cost: a few hundred KiB held
        const int bodyKb = 8192;    // a body of up to 1 MiB, and its parse

        QTest::newRow("a header line that never ends, 4 KiB a millisecond")
            << option("--endless-header", 1) << laterAnswer << none << none << 1 << longLine << headersKb;
        QTest::newRow("a header line that never ends, 4 KiB every 5 ms")
            << option("--endless-header", 5) << laterAnswer << none << none << 1 << longLine << headersKb;
        for (const int mb : {1, 5, 24})
            QTest::addRow("%d MB of header lines of %d bytes", mb, HttpsStub::shortHeaderLineBytes)
                << option("--header-bytes", mb * megabyte) << laterAnswer << none << none << 1 << longHeaders << headersKb;
        QTest::newRow("a status line with a reason of 9000 bytes")
            << option("--reason-bytes", 9000) << laterAnswer << none << none << 1 << longLine << headersKb;
        QTest::newRow("a status line with a reason of 1 MB")
            << option("--reason-bytes", megabyte) << laterAnswer << none << none << 1 << longLine << headersKb;
        QTest::newRow("a body just under the cap in chunks of one byte")
            << option("--chunk-bytes", 1) << padded(WeatherClient::maxAnswerBytes - 100) << none << none << 1 << QString()
            << bodyKb;
        QTest::newRow("a body over the cap in chunks of one byte")
            << option("--chunk-bytes", 1) << padded(2 * megabyte) << none << none << 1 << largeBody << bodyKb;
        // Given the time for a handshake on a loaded machine: silence before it would be the
        // network's, and asked again.
        QTest::newRow("silent after the handshake")
            << QStringList{QStringLiteral("--silent")} << laterAnswer << 1500 << none << 1
            << QStringLiteral("nothing came for 1500 ms after the server's handshake") << headersKb;
        QTest::newRow("a body that drips, a byte every 40 ms")
            << option("--drip", 40) << laterAnswer + QByteArray(400, ' ') << 1500 << 3000 << 1
            << QStringLiteral("it was not whole 3000 ms after it was sent") << headersKb;
        // Every request on a connection of its own: a server that loses what comes on a kept one
        // never sees a second request there.
        QTest::newRow("silent on a reused connection")
            << QStringList{QStringLiteral("--keep-alive"), QStringLiteral("--silent-when-reused")}
            << "{" + weatherMembers + "}" << 1500 << none << 2 << QString() << headersKb;
    }
    void hostileServers()
    {
        QFETCH(QStringList, framing);
        QFETCH(QByteArray, body);
        QFETCH(int, silenceMs);
        QFETCH(int, deadlineMs);
        QFETCH(int, asks);
        QFETCH(QString, givenUpFor);
        QFETCH(int, peakKb);

        const QString bodyFile = dir.filePath(QStringLiteral("hostile.json"));
        QVERIFY(replaceFile(bodyFile, body));
        const QString log = dir.filePath(QStringLiteral("hostile-requests.log"));
        QFile::remove(log);
        QProcess server;
        const Stop stop{server};
        const QByteArray host = startOwnProcessStub(server, bodyFile, framing + QStringList{QStringLiteral("--log"), log});
        if (host.isEmpty())
            QSKIP("the stand-alone stub is not built beside the tests, or did not start");
        const auto requestsLogged = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
        };

        Weather block;
        useServer(block, *stub);
        block.resize(80, 46);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        WeatherClient *weatherClient = client(block);
        weatherClient->setRequestTimeouts(silenceMs, deadlineMs);
        // Soon enough to be seen here, were the give-up taken for a failure of the network.
        weatherClient->setRetryDelays(100, 1000);
        auto *retry = weatherClient->findChild<QTimer *>(QStringLiteral("retryTimer"));
        QVERIFY(retry);

        askV6(block, QString::fromLatin1(host));
        const int threadsBefore = threadCount();
        QVERIFY(resetPeakMemory());
        const qint64 beforeKb = residentKb();
        QElapsedTimer clock;
        clock.start();
        for (int ask = 1; ask <= asks; ++ask) {
            block.reflashWeather();
            QVERIFY(handled(block, finished, 1 + ask, 60000));
        }
        const qint64 endedMs = clock.elapsed();
        const qint64 peakRiseKb = memoryKb("VmHWM") - beforeKb;
        const WeatherReply::Outcome outcome = replyAt(finished, finished.size() - 1).outcome;
        const QString reason = replyAt(finished, finished.size() - 1).givenUpFor;
        finished.clear(); // the spy's copies of the replies are the test's, not the panel's
        const qint64 afterRiseKb = residentKb() - beforeKb;
        qInfo("%s: %s after %lld ms; resident memory %lld kB before, its peak %lld kB more, %lld kB more after; "
              "%d threads before, %d after",
              QTest::currentDataTag(), qPrintable(givenUpFor.isEmpty() ? QStringLiteral("answered") : reason),
              endedMs, beforeKb, peakRiseKb, afterRiseKb, threadsBefore, threadCount());

        if (givenUpFor.isEmpty()) {
            QCOMPARE(outcome, WeatherReply::Outcome::Answered);
            QCOMPARE(display(block).weather->text(), QStringLiteral("X | Y"));
        } else {
            QCOMPARE(outcome, WeatherReply::Outcome::GivenUp);
            QVERIFY2(reason.startsWith(givenUpFor), qPrintable(reason));
            QCOMPARE(display(block).weather->text(), firstLine1);
        }
        // Not tried again: the next request is the next refresh's.
        QVERIFY(!retry->isActive());
        QCOMPARE(requestsLogged(), asks);
        // No thread stays behind with the answer.
        QCOMPARE(weatherClient->networkThreadsLeft(), 0);
        QCOMPARE(threadCount(), threadsBefore);
        if (!underSanitizer) {
            QVERIFY2(peakRiseKb < peakKb, qPrintable(QString::number(peakRiseKb)));
            QVERIFY2(afterRiseKb < memoryBackKb, qPrintable(QString::number(afterRiseKb)));
        }

        useServer(block, *stub);
        stub->setAnswer({200, laterAnswer, 0, false, {}});
        block.reflashWeather();
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(display(block).weather->text(), QStringLiteral("L | M"));
    }

    // A network thread whose transport does not end a transfer in time is left to end alone:
    // the block hears the request given up, and a new thread sends the next one. Once let go,
    // the thread left ends.
    void stuckNetworkThreadIsLeft()
    {
        QSemaphore letGo;
        int made = 0;
        Weather block;
        useServer(block, *stub);
        const auto release = qScopeGuard([&letGo] { letGo.release(1000); });
        client(block)->setTransportFactory([&]() -> WeatherTransport * {
            return ++made == 1 ? new StuckTransport(letGo) : trusting(service->certificateDir())();
        });
        client(block)->setRequestTimeouts(stuckSilenceMs, stuckDeadlineMs, stuckWatchMs);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(replyAt(finished, 0).outcome, WeatherReply::Outcome::GivenUp);
        QCOMPARE(client(block)->networkThreadsLeft(), 1);

        block.reflashWeather();
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(made, 2);
        QCOMPARE(display(block).weather->text(), firstLine1);
        letGo.release();
        QTRY_COMPARE(client(block)->networkThreadsLeft(), 0);
    }

    // A server that keeps the transport stuck at every refresh: with one network thread left
    // busy, the block waits for the next stuck one rather than leave a second, and hears of
    // its request once it ends.
    void oneNetworkThreadLeftAtMost()
    {
        QSemaphore letGo;
        int made = 0;
        MessageLog log;
        Weather block;
        useServer(block, *stub);
        const auto release = qScopeGuard([&letGo] { letGo.release(1000); });
        client(block)->setTransportFactory([&]() -> WeatherTransport * {
            ++made;
            return new StuckTransport(letGo);
        });
        client(block)->setRequestTimeouts(stuckSilenceMs, stuckDeadlineMs, stuckWatchMs);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(client(block)->networkThreadsLeft(), 1);

        block.reflashWeather();
        QTRY_COMPARE(log.lines().filter(QStringLiteral("as one left before is still busy, its requests wait for it")).size(), 1);
        QCOMPARE(made, 2);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(client(block)->networkThreadsLeft(), 1);

        letGo.release(2);
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(replyAt(finished, 1).outcome, WeatherReply::Outcome::GivenUp);
        QTRY_COMPARE(client(block)->networkThreadsLeft(), 0);
        QCOMPARE(made, 2);
    }

    // Texts of any shape are shown as text, on one line of at most the block's line width,
    // and the real panel keeps its size; the next good answer brings everything back.
    void textsStayText_data()
    {
        QTest::addColumn<QByteArray>("wea");

        QTest::newRow("a picture as large as X allows")
            << QByteArray(R"(<img src=\":/weather/image/qing.png\" width=\"30000\" height=\"30000\">)");
        QTest::newRow("a wide table") << QByteArray("<table width=30000><tr><td>x</td></tr></table>");
        QTest::newRow("bold") << QByteArray("<b>晴</b>");
        QTest::newRow("coloured") << QByteArray("<font color=red>暴雨</font>");
        QTest::newRow("40 characters") << QByteArray("晴").repeated(40);
        QTest::newRow("5000 characters") << QByteArray("w").repeated(5000);
        QTest::newRow("line breaks") << QByteArray(R"(\n\n\n\r\u2028\u2029\n)").repeated(50);
    }
    void textsStayText()
    {
        QFETCH(QByteArray, wea);
        const QString text = QJsonDocument::fromJson("[\"" + wea + "\"]").array().at(0).toString();
        QVERIFY(!text.isEmpty());

        Widget panel;
        Weather *block = &useServer(weatherOf(panel), *stub);
        QSignalSpy finished(asking(*block), &WeatherClient::finished);
        panel.show();
        QVERIFY(handled(*block, finished, 1));
        // The picture follows the block's height, and the block the panel's: a second answer
        // finds them settled.
        block->reflashWeather();
        QVERIFY(handled(*block, finished, 2));
        settle(panel);
        const QSize normal = panel.size();
        const QRect normalBlock = block->geometry();
        const Display labels = display(*block);
        QCOMPARE(labels.weather->text(), firstLine1);

        stub->setAnswer({200, R"({"wea":")" + wea + R"(","air_level":")" + wea + R"(","tem":"1","city":")"
                                  + wea + R"(","wea_img":"wu"})", 0, false, {}});
        block->reflashWeather();
        QVERIFY(handled(*block, finished, 3));
        settle(panel);
        for (QLabel *label : {labels.weather, labels.temperatureAndCity}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY2(label->sizeHint().width() <= block->maxLineWidth(), qPrintable(label->text()));
            QVERIFY(!label->text().contains(QLatin1Char('\n')));
        }
        QCOMPARE(shown(labels.icon), picture(QStringLiteral("wu")));
        // Cut short, or whole where it fits; the tool tip holds what was cut.
        const QString line1 = labels.weather->text();
        QVERIFY(line1.endsWith(QStringLiteral("…")) || line1.contains(QStringLiteral(" | ")));
        if (line1.endsWith(QStringLiteral("…"))) {
            QVERIFY(!labels.weather->toolTip().isEmpty());
            QVERIFY(!labels.weather->toolTip().contains(QStringLiteral("<img")));
            QVERIFY(!labels.weather->toolTip().contains(QStringLiteral("<table")));
        }
        // The block is no wider than a line may be, and the panel grew by what the block did.
        QVERIFY2(block->width() <= qMax(normalBlock.width(), block->maxLineWidth()), qPrintable(QString::number(block->width())));
        QVERIFY2(panel.width() - normal.width() <= block->width() - normalBlock.width(), qPrintable(QString::number(panel.width())));
        QCOMPARE(panel.height(), normal.height());

        stub->setAnswer({200, firstAnswer, 0, false, {}});
        block->reflashWeather();
        QVERIFY(handled(*block, finished, 4));
        QCOMPARE(labels.weather->text(), firstLine1);
        QCOMPARE(labels.temperatureAndCity->text(), firstLine2);
        QVERIFY(labels.weather->toolTip().isEmpty());
        QTRY_COMPARE(panel.size(), normal);
        QCOMPARE(block->geometry(), normalBlock);
    }

    // Servers that drip their answer or stay silent: each request is given up in the end,
    // one at most is in flight whatever the refreshes, and each refresh goes out at once.
    // Either server took the request, so neither is asked again before the next refresh.
    void slowServers_data()
    {
        QTest::addColumn<HttpsStub::Answer>("answer");
        HttpsStub::Answer drip{200, laterAnswer + QByteArray(400, ' '), 0, false, {}};
        drip.dripMs = 40; // 20 s for the whole, far past any limit here
        QTest::newRow("a byte every 40 ms") << drip;
        QTest::newRow("silent") << HttpsStub::Answer{200, {}, 0, true, {}};
    }
    void slowServers()
    {
        QFETCH(HttpsStub::Answer, answer);
        const QString netDev = dir.filePath(QStringLiteral("dev-quiet"));
        QVERIFY(replaceFile(netDev, netDevHeader + interfaceLine("eth0", 1000, 1000)));
        Widget panel(nullptr, netDev);
        Weather *block = &useServer(weatherOf(panel), *stub);
        QVERIFY(block);
        QSignalSpy finished(asking(*block), &WeatherClient::finished);
        QVERIFY(handled(*block, finished, 1));
        QCOMPARE(display(*block).weather->text(), firstLine1);

        // Silence is given up after 150 ms, any request after 400 ms (ten times that under
        // the sanitizers, where a handshake alone can take longer); the drip never pauses
        // that long, so only the deadline ends it.
        const int scale = underSanitizer ? 10 : 1;
        client(*block)->setRequestTimeouts(150 * scale, 400 * scale);
        stub->setAnswer(answer);
        stub->targets.clear();
        StallMeter stalls;
        WeatherReply last;
        connect(client(*block), &WeatherClient::finished, block, [&last](const WeatherReply &reply) { last = reply; });
        auto *retry = client(*block)->findChild<QTimer *>(QStringLiteral("retryTimer"));
        QVERIFY(retry);
        // More refreshes than the manager has connections to one host: each goes out.
        const int refreshes = 8;
        for (int i = 1; i <= refreshes; ++i) {
            block->refreshIfDue();
            // The one before ends: given up now, or by its limit.
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), i, 5000 * scale);
            QTRY_COMPARE_WITH_TIMEOUT(stub->targets.size(), i, 5000);
        }
        QVERIFY(handled(*block, finished, 1 + refreshes, 5000 * scale));
        // The last one ended by its limit: the deadline for the drip, silence for the other.
        QCOMPARE(last.networkError, QNetworkReply::OperationCanceledError);
        QCOMPARE(last.outcome, WeatherReply::Outcome::GivenUp);
        QVERIFY(!retry->isActive());
        QCOMPARE(display(*block).weather->text(), firstLine1);
        QVERIFY2(stalls.longestMs() < responsiveMs, qPrintable(QString::number(stalls.longestMs())));

        // The panel went on ticking all the while, and a good answer is shown as usual.
        QLabel *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
        QVERIFY(replaceFile(netDev, netDevHeader + interfaceLine("eth0", 1000, 1000 + 3072)));
        QTRY_COMPARE_WITH_TIMEOUT(up->text(), QStringLiteral("2.00 K/s"), Widget::tickMs * 3);
        stub->setAnswer({200, firstAnswer, 0, false, {}});
        block->refreshIfDue();
        QTRY_COMPARE(display(*block).temperatureAndCity->text(), firstLine2);
    }

    void settingsFile_data()
    {
        QTest::addColumn<SettingsCase>("kind");
        QTest::addColumn<QString>("startCity");

        QTest::newRow("unreadable") << SettingsCase::Unreadable << QStringLiteral("遵义");
        QTest::newRow("a directory in its place") << SettingsCase::Directory << QStringLiteral("遵义");
        QTest::newRow("read-only directory") << SettingsCase::ReadOnlyDirectory << QStringLiteral("北京");
        QTest::newRow("other groups and keys") << SettingsCase::OtherGroups << QStringLiteral("北京");
        QTest::newRow("garbage bytes") << SettingsCase::Garbage << QStringLiteral("遵义");
    }
    void settingsFile()
    {
        QFETCH(SettingsCase, kind);
        QFETCH(QString, startCity);

        TestHome rowHome; // a home of its own for each row
        QVERIFY(QDir().mkpath(rowHome.configDir()));
        const QString file = rowHome.settingsFile();
        const QByteArray stored = "[weather]\nCurrentCity=\\x5317\\x4eac\n"; // 北京
        const QByteArray others = "[General]\ntop=1\n\n[other]\nkeep=yes\nlist=a, b\n\n"
                                  "[weather]\nCurrentCity=\\x5317\\x4eac\nUnit=C\n";
        // Undoes what the row did to the directory, however the row ends, so that it can be removed.
        struct Restore {
            QString configDir;
            bool immutable = false;
            bool fileMode = false;
            ~Restore()
            {
                if (immutable)
                    setImmutable(configDir, false);
                QFile::setPermissions(configDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                if (fileMode)
                    QFile::setPermissions(configDir + QStringLiteral("/setting.ini"),
                                          QFile::ReadOwner | QFile::WriteOwner);
            }
        } restore{rowHome.configDir()};

        switch (kind) {
        case SettingsCase::Unreadable:
            if (::geteuid() == 0)
                QSKIP("root reads a file of mode 000 all the same: it cannot be made unreadable here");
            QVERIFY(replaceFile(file, stored));
            restore.fileMode = true;
            QVERIFY(QFile::setPermissions(file, {}));
            break;
        case SettingsCase::Directory:
            QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
            break;
        case SettingsCase::ReadOnlyDirectory:
            QVERIFY(replaceFile(file, stored));
            QVERIFY(QFile::setPermissions(rowHome.configDir(), QFile::ReadOwner | QFile::ExeOwner));
            if (canCreateIn(rowHome.configDir())) { // root: mode bits do not stop it
                restore.immutable = setImmutable(rowHome.configDir(), true);
                if (!restore.immutable || canCreateIn(rowHome.configDir()))
                    QSKIP("no read-only directory to be had here: running as root, and the file "
                          "system takes no immutable flag");
            }
            break;
        case SettingsCase::OtherGroups:
            QVERIFY(replaceFile(file, others));
            break;
        case SettingsCase::Garbage: {
            QRandomGenerator random(20261218);
            QByteArray garbage;
            for (int i = 0; i < 4096; ++i)
                garbage.append(char(random.bounded(256)));
            // Half-made lines of the INI syntax among the noise.
            static const char halfLines[] = "\n[weather\nCurrentCity\n=\xff\xfe\n[\0]\n\\x\\\n";
            garbage.insert(1000, QByteArray(halfLines, sizeof halfLines - 1));
            QVERIFY(!garbage.contains("CurrentCity="));
            QVERIFY(replaceFile(file, garbage));
            break;
        }
        }

        {
            Weather block;
            useServer(block, *stub);
            QCOMPARE(block.getCity(), startCity);
            QTRY_COMPARE(stub->targets.size(), 1);
            QCOMPARE(stub->targets.first(), QByteArray("/api/?version=v6&cityid=")
                                                + block.getCityId(startCity).toLatin1());

            // The new city applies for the rest of the run, whether or not it could be kept.
            block.setCurrentCity(QStringLiteral("云林"));
            QCOMPARE(block.getCity(), QStringLiteral("云林"));
            QTRY_COMPARE(stub->targets.size(), 2);
            QCOMPARE(stub->targets.last(), QByteArray("/api/?version=v6&cityid=101340406"));
        }

        switch (kind) {
        case SettingsCase::Unreadable:
        case SettingsCase::ReadOnlyDirectory:
            break;
        case SettingsCase::Directory:
            QVERIFY(QFileInfo(file).isDir());
            QVERIFY(QFileInfo::exists(file + QStringLiteral("/inside")));
            break;
        case SettingsCase::OtherGroups: {
            QSettings settings(file, QSettings::IniFormat);
            QCOMPARE(settings.value(QStringLiteral("weather/CurrentCity")).toString(), QStringLiteral("云林"));
            QCOMPARE(settings.value(QStringLiteral("top")).toString(), QStringLiteral("1"));
            QCOMPARE(settings.value(QStringLiteral("other/keep")).toString(), QStringLiteral("yes"));
            QCOMPARE(settings.value(QStringLiteral("other/list")).toStringList(),
                     QStringList({QStringLiteral("a"), QStringLiteral("b")}));
            QCOMPARE(settings.value(QStringLiteral("weather/Unit")).toString(), QStringLiteral("C"));
            break;
        }
        case SettingsCase::Garbage: {
            // The city was kept in spite of the noise: the next start takes it.
            Weather next;
            QCOMPARE(next.getCity(), QStringLiteral("云林"));
            break;
        }
        }
    }

    void netDev_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("transmitted");

        QByteArray many = interfaceLine("lo", 5000, 5000);
        for (int i = 1; i <= 250; ++i)
            many += interfaceLine("veth" + QByteArray::number(i), quint64(i), quint64(i) * 1000);
        QTest::newRow("250 interfaces") << many << quint64(31375) << quint64(31375000);

        const QByteArray blanks(600, ' ');
        QByteArray longLine = "  eth0:";
        for (int counter = 1; counter <= 16; ++counter)
            longLine += blanks + QByteArray::number(counter);
        QTest::newRow("a line longer than 4 KiB") << longLine + "\n" << quint64(1) << quint64(9);
        QTest::newRow("a name longer than 4 KiB")
            << interfaceLine(QByteArray(5000, 'e'), 70, 80) + interfaceLine("eth0", 1, 2) << quint64(71) << quint64(82);
        QTest::newRow("4 KiB of digits in a counter")
            << interfaceLine("eth0", QByteArray(4096, '7'), "5") + interfaceLine("eth1", 1, 2) << quint64(1) << quint64(2);

        const QByteArray good = interfaceLine("eth9", 3, 4);
        QTest::newRow("a line without a colon") << "  eth0 1 2 3 4 5 6 7 8 9 10\n" + good << quint64(3) << quint64(4);
        QTest::newRow("the colon first") << ": 1 2 3 4 5 6 7 8 9 10\n" + good << quint64(3) << quint64(4);
        QTest::newRow("a blank name") << "     : 1 2 3 4 5 6 7 8 9 10\n" + good << quint64(3) << quint64(4);
        QTest::newRow("eight counters") << " eth0: 1 2 3 4 5 6 7 8\n" + good << quint64(3) << quint64(4);
        QTest::newRow("nothing after the colon") << " eth0:\n eth1:\n" + good << quint64(3) << quint64(4);
        QTest::newRow("nine counters are enough") << QByteArray(" eth0: 10 2 3 4 5 6 7 8 90\n") << quint64(10) << quint64(90);
        QTest::newRow("a counter that is not a number")
            << interfaceLine("eth0", "12x", "5") + good << quint64(3) << quint64(4);
        QTest::newRow("a counter past 64 bits")
            << interfaceLine("eth0", "18446744073709551616", "5") + good << quint64(3) << quint64(4);
        QTest::newRow("CR LF line ends") << QByteArray(good).replace("\n", "\r\n") << quint64(3) << quint64(4);
        QTest::newRow("no line end at the end") << good.chopped(1) << quint64(3) << quint64(4);
        QTest::newRow("NUL bytes and control characters")
            << QByteArray("\0\0\0:\x01\x02\n", 8) + good << quint64(3) << quint64(4);
    }
    void netDev()
    {
        QFETCH(QByteArray, lines);
        QFETCH(quint64, received);
        QFETCH(quint64, transmitted);

        const QString path = dir.filePath(QStringLiteral("dev"));
        QVERIFY(replaceFile(path, netDevHeader + lines));
        unsigned long long receiveBytes = 1;
        unsigned long long transmitBytes = 1;
        Widget::getNetworkBandWidth(receiveBytes, transmitBytes, path);
        QCOMPARE(quint64(receiveBytes), received);
        QCOMPARE(quint64(transmitBytes), transmitted);

        // Through the panel's tick: from an empty table to this one, whose interfaces are all
        // new and so add nothing, then to the same again. One panel serves every row (a new
        // one reads the city list twice, slow under the sanitizers); its own timer cannot
        // fire in between, as nothing here runs the event loop.
        QVERIFY(replaceFile(path, netDevHeader));
        if (!tickingPanel)
            tickingPanel.reset(new Widget(nullptr, path));
        tickingPanel->tick();
        QVERIFY(replaceFile(path, netDevHeader + lines));
        for (int i = 0; i < 2; ++i) {
            tickingPanel->tick();
            QCOMPARE(tickingPanel->findChild<QLabel *>(QStringLiteral("label_down"))->text(), QStringLiteral("0.00 K/s"));
            QCOMPARE(tickingPanel->findChild<QLabel *>(QStringLiteral("label_up"))->text(), QStringLiteral("0.00 K/s"));
        }
    }

    void thermal_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QString>("shown"); // no reading at start: no sensor, an empty ring

        QTest::newRow("4096 bytes of digits") << QByteArray(4096, '9') << 0 << "--";
        QTest::newRow("4096 digits, leading zeros") << QByteArray(4091, '0') + "45000" << 45 << "45℃";
        QTest::newRow("a reading padded to 4096 bytes") << "80000" + QByteArray(4091, ' ') << 80 << "80℃";
        QTest::newRow("digits on a second line") << "45000\n" + QByteArray(4090, '1') << 0 << "--";
        QTest::newRow("a megabyte of digits") << QByteArray(megabyte, '4') << 0 << "--";
    }
    void thermal()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, degrees);
        QFETCH(QString, shown);

        SysfsFixture sysfs;
        QVERIFY(sysfs.write(SysfsFixture::zoneTemp(0), content));
        QCOMPARE(Temperature::getCpuTemperature(sysfs.path(SysfsFixture::zoneTemp(0))), degrees);
        QWidget panel;
        Temperature gauge(&panel, sysfs.root());
        auto *ring = gauge.findChild<Dtk::Widget::DCircleProgress *>();
        QVERIFY(ring);
        QCOMPARE(ring->text(), shown);
    }

    // A server that hands out TLS session tickets on every connection: the memory of the
    // panel stays where it was after the first hundred answers. Without the sanitizers only,
    // whose own bookkeeping grows with every allocation.
    void memoryStaysFlatWithSessionTickets()
    {
        if (underSanitizer)
            QSKIP("resident memory under the sanitizers says nothing about the panel's");
        const int warm = 100;
        const int total = 3000;
        constexpr int parallel = 4;
        const QString body = dir.filePath(QStringLiteral("answer.json"));
        QVERIFY(replaceFile(body, firstAnswer));
        QProcess server;
        const Stop stop{server};
        const QByteArray host = startOwnProcessStub(server, body, {QStringLiteral("--threads"), QString::number(parallel)});
        if (host.isEmpty())
            QSKIP("the stand-alone stub is not built beside the tests, or did not start");

        // A connection of its own for each answer. Several blocks at once, each with its own
        // network thread, against a stub serving as many threads: the handshakes,
        // most of the time this takes, run side by side.
        Weather blocks[parallel];
        QList<Weather *> asking;
        for (Weather &block : blocks)
            asking.append(&askV6(block, QString::fromLatin1(host)));
        const AnswerRun run = answerRepeatedly(asking, total, warm, 100000);
        QCOMPARE(run.count, total);
        QCOMPARE(run.failed, 0);
        for (Weather *block : asking) {
            QCOMPARE(display(*block).weather->text(), firstLine1);
            QTRY_VERIFY(client(*block)->requestsInFlight() == 0);
        }
        malloc_trim(0);
        const qint64 grownKb = residentKb() - run.warmKb;
        qInfo("resident memory after %d answers with session tickets: %lld kB, %lld kB more after %d",
              warm, run.warmKb, grownKb, total);
        QVERIFY2(grownKb < 1024, qPrintable(QString::number(grownKb)));
    }

    // A body just under the cap in chunks of one byte each: the transport takes each piece as
    // it comes, however many there are, so at its peak the panel takes no more memory than for
    // the same body in one piece. Without the sanitizers only, whose own bookkeeping grows with
    // every allocation.
    void tinyChunksCostNoMore()
    {
        if (underSanitizer)
            QSKIP("resident memory under the sanitizers says nothing about the panel's");
        const QByteArray answer = padded(WeatherClient::maxAnswerBytes - 100);
        QVERIFY(answer.size() <= WeatherClient::maxAnswerBytes);
        const QString body = dir.filePath(QStringLiteral("padded.json"));
        QVERIFY(replaceFile(body, answer));
        QProcess plainServer;
        QProcess chunkServer;
        const Stop stopPlain{plainServer};
        const Stop stopChunks{chunkServer};
        const QString keepAlive = QStringLiteral("--keep-alive");
        const QByteArray plain = startOwnProcessStub(plainServer, body, {keepAlive});
        const QByteArray chunks = startOwnProcessStub(chunkServer, body,
                                                      {keepAlive, QStringLiteral("--chunk-bytes"), QStringLiteral("1")});
        if (plain.isEmpty() || chunks.isEmpty())
            QSKIP("the stand-alone stub is not built beside the tests, or did not start");
        if (!resetPeakMemory() || memoryKb("VmHWM") < 0)
            QSKIP("the peak of resident memory cannot be started afresh here");

        Weather block;
        useServer(block, *stub);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        // How far the peak rises over what is resident as the block asks the host.
        const auto peakRiseKb = [&](const QByteArray &host) -> qint64 {
            askV6(block, QString::fromLatin1(host));
            malloc_trim(0);
            if (!resetPeakMemory())
                return -1;
            const qint64 before = memoryKb("VmHWM");
            block.reflashWeather();
            if (!handled(block, finished, finished.size() + 1, 60000)
                || replyAt(finished, finished.size() - 1).outcome != WeatherReply::Outcome::Answered)
                return -1;
            return memoryKb("VmHWM") - before;
        };
        // Once through each first, so that what a first answer loads counts for neither.
        QVERIFY(peakRiseKb(plain) >= 0);
        QVERIFY(peakRiseKb(chunks) >= 0);
        QCOMPARE(display(block).weather->text(), QStringLiteral("X | Y"));
        const qint64 plainKb = peakRiseKb(plain);
        const qint64 chunksKb = peakRiseKb(chunks);
        qInfo("the peak of resident memory rose by %lld kB for the plain answer, by %lld kB for the one in "
              "chunks of one byte", plainKb, chunksKb);
        QVERIFY(plainKb >= 0 && chunksKb >= 0);
        QVERIFY2(chunksKb <= plainKb + 4096, qPrintable(QStringLiteral("%1 kB against %2 kB").arg(chunksKb).arg(plainKb)));
    }

    // Many answers in one process, each through the whole path. Under the sanitizer build
    // the leak checker reports whatever an answer leaves behind; the resident memory is
    // printed for a reader, not judged. Each answer comes over a connection of its own, its
    // handshake's far side in the stand-alone stub, which the sanitizers' slow unwinder spares.
    void tenThousandAnswers()
    {
        const int total = 10000;
        const QString body = dir.filePath(QStringLiteral("counted.json"));
        QVERIFY(replaceFile(body, R"({"wea":"A","air_level":"B","tem":"{count}","city":"C","wea_img":"qing"})"));
        const QString log = dir.filePath(QStringLiteral("counted-requests.log"));
        QFile::remove(log);
        QProcess server;
        const Stop stop{server};
        const QByteArray host = startOwnProcessStub(server, body, {QStringLiteral("--log"), log});
        if (host.isEmpty())
            QSKIP("the stand-alone stub is not built beside the tests, or did not start");

        Weather block;
        askV6(block, QString::fromLatin1(host));
        const AnswerRun run = answerRepeatedly({&block}, total, 100, 900000);
        QCOMPARE(run.count, total);
        QCOMPARE(run.failed, 0);
        QTRY_VERIFY(client(block)->requestsInFlight() == 0);
        // One request for each answer, each over a connection of its own; the last one is shown.
        QFile requests(log);
        QVERIFY(requests.open(QIODevice::ReadOnly));
        QCOMPARE(int(requests.readAll().count('\n')), total);
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("%1℃  C").arg(total));
        qInfo("resident memory after 100 answers: %lld kB, after %d: %lld kB", run.warmKb, total, residentKb());
    }
};

int main(int argc, char *argv[])
{
    // 10,000 answers take minutes under the sanitizers, past QtTest's five minutes a function.
    if (underSanitizer && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1100000");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestHostile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostile.moc"
