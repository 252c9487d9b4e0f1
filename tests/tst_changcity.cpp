#include "changcity.h"
#include "weather.h"

#include "httpsstub.h"
#include "messagelog.h"
#include "testhome.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {
const QString notFound = QStringLiteral("没有找到这个城市,请确定是否输入正确!");

// Message boxes are modal: this answers each one as it opens and keeps what it said.
class BoxAnswerer : public QObject
{
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QWidget *parent;
    };
    QList<Box> boxes;

    BoxAnswerer()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes.append({box->icon(), box->windowTitle(), box->text(), box->parentWidget()});
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(10);
    }

private:
    QTimer poll;
};

QLineEdit *lineEdit(ChangCity &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit")); }
QPushButton *okButton(ChangCity &dialog) { return dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOk")); }
}

class TestChangCity : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("announced"); // empty: refused

        QTest::newRow("held name") << QStringLiteral("北京") << QStringLiteral("北京");
        QTest::newRow("spaces around it") << QStringLiteral("  北京  ") << QStringLiteral("北京");
        QTest::newRow("name in three rows") << QStringLiteral("朝阳") << QStringLiteral("朝阳");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
        QTest::newRow("pinyin") << QStringLiteral("beijing") << QString();
        QTest::newRow("part of a name") << QStringLiteral("北") << QString();
    }
    void names()
    {
        QFETCH(QString, typed);
        QFETCH(QString, announced);

        ChangCity dialog;
        QSignalSpy changed(&dialog, &ChangCity::setCurrentCity);
        dialog.show();
        lineEdit(dialog)->setText(typed);
        BoxAnswerer answerer;
        okButton(dialog)->click();

        QCOMPARE(answerer.boxes.size(), 1);
        const BoxAnswerer::Box box = answerer.boxes.first();
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.parent, &dialog);
        if (announced.isEmpty()) {
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.text, notFound);
            QCOMPARE(changed.size(), 0);
            QVERIFY(dialog.isVisible());
            QCOMPARE(lineEdit(dialog)->text(), typed);
        } else {
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.text, QStringLiteral("已经切换到：") + announced);
            QCOMPARE(changed.size(), 1);
            QCOMPARE(changed.first().first().toString(), announced);
            QVERIFY(!dialog.isVisible());
        }
    }

    void form()
    {
        ChangCity dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ChangCity"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("更改城市"));
        QCOMPARE(dialog.size(), QSize(237, 102));
        QCOMPARE(dialog.minimumSize(), QSize(237, 102));
        QCOMPARE(dialog.maximumSize(), QSize(237, 102));
        QVERIFY(!dialog.isModal());

        const QList<QPair<QString, QString>> labels = {
            {QStringLiteral("label"), QStringLiteral("当前：")},
            {QStringLiteral("labelCurrentCity"), QStringLiteral("遵义")},
            {QStringLiteral("label_3"), QStringLiteral("城市：")},
        };
        for (const auto &label : labels)
            QCOMPARE(dialog.findChild<QLabel *>(label.first)->text(), label.second);
        QCOMPARE(okButton(dialog)->text(), QStringLiteral("确定"));
        QVERIFY(lineEdit(dialog)->text().isEmpty());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(lineEdit(dialog)->nextInFocusChain(), okButton(dialog));

        dialog.setOldCity(QStringLiteral("云林"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("云林"));
    }

    void returnPressesOk()
    {
        ChangCity dialog;
        QSignalSpy changed(&dialog, &ChangCity::setCurrentCity);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        lineEdit(dialog)->setFocus();
        lineEdit(dialog)->setText(QStringLiteral("北京"));
        BoxAnswerer answerer;
        QTest::keyClick(lineEdit(dialog), Qt::Key_Return);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void unreadableListRefusesEverything()
    {
        QTemporaryDir dir;
        MessageLog log;
        ChangCity dialog(nullptr, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(log.count(QStringLiteral("could't open projects json")), 1);
        QSignalSpy changed(&dialog, &ChangCity::setCurrentCity);
        lineEdit(dialog)->setText(QStringLiteral("北京"));
        BoxAnswerer answerer;
        okButton(dialog)->click();
        QCOMPARE(changed.size(), 0);
        QCOMPARE(answerer.boxes.value(0).text, notFound);
    }

    // The whole change through the weather block: menu, dialog, setting, request, next start.
    void changeThroughTheWeatherBlock()
    {
        TestHome home;
        QTemporaryDir certificates;
        QVERIFY(HttpsStub::makeCertificate(certificates.path()));
        HttpsStub::trustCertificate(certificates.path());
        HttpsStub stub(certificates.path());
        QVERIFY(stub.start());
        qputenv("QUORVELDESK_WEATHER_HOST", stub.host().toLatin1());

        Weather block;
        QTRY_COMPARE(stub.targets.size(), 1);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), block.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&block, &click);
        auto *menu = block.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(menu);
        menu->actions().at(1)->trigger();
        menu->hide();

        auto *dialog = block.findChild<ChangCity *>();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("遵义"));
        QTest::qWait(200);
        QCOMPARE(stub.targets.size(), 1);

        lineEdit(*dialog)->setText(QStringLiteral("北京"));
        {
            BoxAnswerer answerer;
            okButton(*dialog)->click();
        }
        QTRY_COMPARE(stub.targets.size(), 2);
        QVERIFY(stub.targets.last().endsWith("cityid=101010100"));
        QCOMPARE(block.getCity(), QStringLiteral("北京"));
        QCOMPARE(QSettings(home.settingsFile(), QSettings::IniFormat).value("weather/CurrentCity").toString(),
                 QStringLiteral("北京"));

        // Shown again: the new current city, and the text typed last time.
        menu->actions().at(1)->trigger();
        menu->hide();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("北京"));
        QCOMPARE(lineEdit(*dialog)->text(), QStringLiteral("北京"));
        dialog->close();

        Weather next;
        QTRY_COMPARE(stub.targets.size(), 3);
        QVERIFY(stub.targets.last().endsWith("cityid=101010100"));
        qputenv("QUORVELDESK_WEATHER_HOST", "");
    }
};

QTEST_MAIN(TestChangCity)
#include "tst_changcity.moc"
