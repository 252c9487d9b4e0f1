/*
 * Checks how a start's arguments become a panel action, and how a second start passes that action
 * to the one already running. The table-driven tests put a program name before each row's
 * arguments and compare the results of the parsing functions. The socket tests work in a fresh
 * temporary directory: one instance must claim it first, and a spy on its requested signal shows
 * what got through. That instance answers on the test's own thread, so the event loop has to keep
 * turning while a request is under way.
 */
#include "commandline.h"
#include "singleinstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Lets a PanelAction travel in a QVariant, which the data columns, QFETCH and the
// value<PanelAction>() call on the spied signal all need.
Q_DECLARE_METATYPE(PanelAction)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<PanelAction>("action");
        QTest::addColumn<bool>("refused");

        QTest::newRow("no option") << QStringList() << PanelAction::Show << false;
        QTest::newRow("refresh") << QStringList{"--refresh"} << PanelAction::Refresh << false;
        QTest::newRow("change-city") << QStringList{"--change-city"} << PanelAction::ChangeCity << false;
        QTest::newRow("quit") << QStringList{"--quit"} << PanelAction::Quit << false;
        QTest::newRow("the same twice") << QStringList{"--quit", "--quit"} << PanelAction::Quit << false;
        // Two different actions are refused and the action falls back to Show, while the row above
        // accepts one action given twice.
        QTest::newRow("two actions") << QStringList{"--refresh", "--quit"} << PanelAction::Show << true;
        QTest::newRow("unknown option") << QStringList{"--refrsh"} << PanelAction::Show << true;
        QTest::newRow("an argument") << QStringList{"北京"} << PanelAction::Show << true;
    }
    void requests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(PanelAction, action);
        QFETCH(bool, refused);
        const PanelRequest request = parseRequest(QStringList{"quorveldesk"} + arguments);
        QCOMPARE(request.action, action);
        // Only the presence of an error text is compared, so its wording can change freely.
        QCOMPARE(!request.error.isEmpty(), refused);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asks");
        QTest::newRow("--help") << QStringList{"--help"} << true;
        QTest::newRow("-h") << QStringList{"-h"} << true;
        QTest::newRow("--help-all") << QStringList{"--help-all"} << true;
        QTest::newRow("--version") << QStringList{"--version"} << true;
        QTest::newRow("after Qt's own options") << QStringList{"-display", ":1", "--version"} << true;
        QTest::newRow("an action") << QStringList{"--refresh"} << false;
        // Read as single letters it would hold a v.
        QTest::newRow("Qt's -reverse") << QStringList{"-reverse"} << false;
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asks);
        QCOMPARE(asksForHelpOrVersion(QStringList{"quorveldesk"} + arguments), asks);
    }

    void actionNames()
    {
        for (PanelAction action : {PanelAction::Refresh, PanelAction::ChangeCity, PanelAction::Quit})
            QCOMPARE(actionNamed(actionName(action)), std::optional<PanelAction>(action));
        // Show has no name, so it cannot make the round trip above and is left out of that loop;
        // an empty name leads back to no action.
        QVERIFY(actionName(PanelAction::Show).isEmpty());
        QVERIFY(!actionNamed(QString()));
        QVERIFY(!actionNamed(QStringLiteral("activate")));
    }

    // Without a session bus (the tests point it at nothing): the first claims the lock, a
    // second finds it held and hands each request over through the socket beside it.
    void handOverWithoutBus()
    {
        QTemporaryDir runtime;
        SingleInstance first(runtime.path());
        QVERIFY(first.claim());
        QSignalSpy requested(&first, &SingleInstance::requested);
        SingleInstance second(runtime.path());
        QVERIFY(!second.claim());
        for (PanelAction action : {PanelAction::Show, PanelAction::Refresh, PanelAction::ChangeCity, PanelAction::Quit}) {
            bool taken = false;
            // The hand-over blocks, as a second start does; the panel answers on this thread.
            QThread *start = QThread::create([&] { taken = second.handOver(action); });
            start->start();
            // QTRY_VERIFY runs the event loop while it polls, which lets the first instance
            // answer. A plain wait() on the thread would block the very thread the answer has to
            // come from.
            QTRY_VERIFY(start->isFinished());
            delete start;
            QVERIFY(taken);
            QCOMPARE(requested.size(), 1);
            // Taking the entry out empties the spy, so the count of 1 holds again for the next
            // action.
            QCOMPARE(requested.takeFirst().at(0).value<PanelAction>(), action);
        }
    }

    // What is not a request gets no answer and does nothing.
    void foreignRequests_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("unknown name") << QByteArray("reboot\n");
        QTest::newRow("no line end, too long") << QByteArray(200, 'x');
    }
    void foreignRequests()
    {
        QFETCH(QByteArray, sent);
        QTemporaryDir runtime;
        SingleInstance panel(runtime.path());
        QVERIFY(panel.claim());
        QSignalSpy requested(&panel, &SingleInstance::requested);
        QLocalSocket client;
        client.connectToServer(runtime.path() + QStringLiteral("/org.quorveldesk.QuorvelDesk.socket"));
        QVERIFY(client.waitForConnected(1000));
        client.write(sent);
        // The panel must close the connection by itself. Only after that do the empty read and the
        // zero signal count prove anything, as an earlier look could simply precede an answer.
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QVERIFY(client.readAll().isEmpty());
        QCOMPARE(requested.size(), 0);
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
