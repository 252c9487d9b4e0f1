#include "autostart.h"
#include "widget.h"

#include "fixturefile.h"
#include "menus.h"
#include "messageboxes.h"
#include "testhome.h"

#include <QMessageBox>
#include <QtTest>

namespace {
QString entryPath(const TestHome &home)
{
    return home.path() + QStringLiteral("/.config/autostart/org.quorveldesk.QuorvelDesk.desktop");
}

QAction *startAtLogin(Widget &panel)
{
    QMenu *menu = openMenu(&panel);
    menu->hide();
    return action(menu, QStringLiteral("登录时启动"));
}
}

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void startsPanel_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("starts");
        QTest::newRow("the panel's own") << Autostart::entryText() << true;
        QTest::newRow("Hidden=true") << QByteArray("[Desktop Entry]\nExec=quorveldesk\nHidden=true\n") << false;
        QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nExec=quorveldesk\nHidden=false\n") << true;
        QTest::newRow("spaces around it") << QByteArray("[Desktop Entry]\n  Hidden = true  \n") << false;
        QTest::newRow("turned off by GNOME's key")
            << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("Hidden=true in another group")
            << QByteArray("[Desktop Entry]\nExec=quorveldesk\n[Desktop Action quit]\nHidden=true\n") << true;
    }
    void startsPanel()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, starts);
        QCOMPARE(Autostart::startsPanel(text), starts);
    }

    // Off by default; checked, the entry is written as the panel's own; unchecked, it goes.
    void menuEntry()
    {
        TestHome home;
        QCOMPARE(Autostart::entryPath(), entryPath(home));
        Widget panel;
        QAction *entry = startAtLogin(panel);
        QVERIFY(entry && entry->isCheckable());
        QVERIFY(!entry->isChecked());
        entry->trigger();
        QVERIFY(entry->isChecked());
        QFile written(entryPath(home));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), Autostart::entryText());
        QVERIFY(startAtLogin(panel)->isChecked());
        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!QFile::exists(entryPath(home)));
    }

    // The state is the folder's, read at each opening of the menu: an entry turned off by
    // hand shows unchecked, and checking it writes the panel's own over it.
    void stateReadFromTheFolder()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/.config/autostart")));
        Widget panel;
        QVERIFY(!startAtLogin(panel)->isChecked());
        QVERIFY(replaceFile(entryPath(home), "[Desktop Entry]\nType=Application\nExec=quorveldesk\nHidden=true\n"));
        QAction *entry = startAtLogin(panel);
        QVERIFY(!entry->isChecked());
        entry->trigger();
        QVERIFY(entry->isChecked());
        QVERIFY(Autostart::isEnabled());
    }

    // Where the entry cannot be written, the panel says so and the entry stays unchecked.
    void failureIsSaid()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(entryPath(home))); // a folder where the file would go
        Widget panel;
        QAction *entry = startAtLogin(panel);
        BoxAnswerer answerer;
        entry->trigger();
        QCOMPARE(answerer.boxes.size(), 1);
        const QString said = answerer.boxes.first().text;
        QVERIFY2(said.startsWith(QStringLiteral("无法设置登录时启动")), qPrintable(said));
        QVERIFY(!entry->isChecked());
        QVERIFY(QFileInfo(entryPath(home)).isDir());
    }
};

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
