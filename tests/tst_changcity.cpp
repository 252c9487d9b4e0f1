#include "changcity.h"
#include "placement.h"
#include "weather.h"
#include "widget.h"

#include "fifo.h"
#include "menus.h"
#include "messageboxes.h"
#include "messagelog.h"
#include "testhome.h"
#include "weatherdisplay.h"
#include "weatherservice.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// Compared as a whole, punctuation included, wherever a city is refused.
const QString notFound = QStringLiteral("没有找到这个城市,请确定是否输入正确!");
const QString changeCity = QStringLiteral("&更改城市");

// A small file system of its own at a directory, for a disk that is full or read-only. It is
// mounted in a mount namespace of the calling thread alone, made private first, so that
// nothing of it reaches the rest of the machine; it goes with the test (or the process).
class SmallDisk
{
public:
    // The directory must exist already, as it becomes the mount point. Construction never fails
    // outright: ask isMounted() afterwards, and whyNot() for the text to skip with.
    explicit SmallDisk(const QString &dir)
        : dir(dir.toLocal8Bit())
    {
        if (geteuid() != 0) {
            why = "mounting a file system takes root";
            return;
        }
        // Static, so the process leaves the common namespace once and later disks reuse it; a
        // failure is remembered too. The order matters: only after unshare() succeeds does
        // MS_PRIVATE touch this thread's own copy of the mounts and not the machine's.
        static const bool ownNamespace = unshare(CLONE_NEWNS) == 0
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!ownNamespace) {
            why = "no mount namespace of its own";
            return;
        }
        // 64k is room for 16 blocks of 4096 bytes, so fill() is done after a few writes.
        mounted = mount("quorveldesk-test", this->dir.constData(), "tmpfs", flags, "size=64k,mode=0700") == 0;
        if (!mounted)
            why = "no tmpfs could be mounted";
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree at once even if a file in it is still open,
        // where a plain unmount would fail as busy.
        if (mounted)
            umount2(dir.constData(), MNT_DETACH);
    }

    bool isMounted() const { return mounted; }
    const char *whyNot() const { return why; }

    // Writes a file until no byte more fits.
    bool fill() const
    {
        // Closed at the end of the function but not removed, so the disk stays full for as long as
        // it is mounted.
        QFile filler(QString::fromLocal8Bit(dir) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        // QFile buffers, so write() alone can report success for bytes that never reach the disk.
        // flush() hands each block to the file system and fails once there is no room, which ends
        // the loop.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    bool makeReadOnly() const
    {
        // A remount sets the flags anew, so the ones from the first mount are given again beside
        // MS_RDONLY. Whatever the test needs on the disk has to be written before this.
        return mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_RDONLY | flags, nullptr) == 0;
    }

private:
    static constexpr unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    QByteArray dir;
    // Guards the destructor: without it a failed mount would lead to unmounting something else at
    // that path.
    bool mounted = false;
    // Points to string literals, so nothing is owned; null while the disk is mounted.
    const char *why = nullptr;
};

// Widgets are found by object name, which form() relies on as well. findChild() gives null for an
// unknown name, and the callers use the result unchecked.
QLineEdit *lineEdit(ChangCity &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit")); }
QPushButton *okButton(ChangCity &dialog) { return dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOk")); }

// The suggestion list as it shows, top to bottom.
QStringList suggestionsShown(ChangCity &dialog)
{
    // A hidden popup gives an empty list whatever its model holds. A visible one is read from its
    // model, so rows scrolled out of view count too.
    QAbstractItemView *popup = lineEdit(dialog)->completer()->popup();
    QStringList shown;
    if (popup->isVisible())
        for (int row = 0; row < popup->model()->rowCount(); ++row)
            shown << popup->model()->index(row, 0).data().toString();
    return shown;
}

// Types as a user does, into a shown and active dialog: Latin letters as keys, Chinese as
// an input method hands it over.
void type(ChangCity &dialog, const QString &text)
{
    // Key events and committed input make QLineEdit emit textEdited(), which setText() does not;
    // typed text therefore brings up the suggestions. The text goes in at the cursor, so clear the
    // field first when it must start empty.
    lineEdit(dialog)->setFocus();
    for (const QChar c : text) {
        // For example "b" (0x62) is sent as a key click, while "朝" (U+671D) is committed as input
        // method text.
        if (c.unicode() < 0x80) {
            QTest::keyClick(lineEdit(dialog), c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(lineEdit(dialog), &commit);
        }
    }
}

// A key where the keyboard goes: to the suggestion list while it is open, else to the focus.
void press(Qt::Key key)
{
    // While a popup is open it gets the keyboard, so a key sent straight to the line edit would
    // bypass the list. With no popup there must be a focus widget, hence the wait for an active
    // window in the tests.
    QWidget *target = QApplication::activePopupWidget();
    QTest::keyClick(target ? target : QApplication::focusWidget(), key);
}

// Moves down the suggestion list and takes the one reached, by keyboard alone.
void pick(int downs)
{
    // The first Down highlights the top row, so pick(2) takes the second one. This Return only
    // chooses; confirming the city needs another.
    for (int i = 0; i < downs; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
}
}

class TestChangCity : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<WeatherService> service; // for the tests through the weather block
    const QFont defaultFont = QApplication::font();

private slots:
    void initTestCase()
    {
        service.reset(new WeatherService);
        QVERIFY(service->isReady());
    }
    void init() { service->server().targets.clear(); }
    void cleanup() { QApplication::setFont(defaultFont); }

    void names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("announced"); // empty: refused

        QTest::newRow("held name") << QStringLiteral("北京") << QStringLiteral("北京");
        // The name is announced without the spaces around it.
        QTest::newRow("spaces around it") << QStringLiteral("  北京  ") << QStringLiteral("北京");
        QTest::newRow("name in three rows") << QStringLiteral("朝阳") << QStringLiteral("朝阳");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
        // Ok accepts whole names only. The text is set by setText(), so no suggestion is open to
        // complete it, whereas the same kind of text typed and followed by Return takes the first
        // suggestion.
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
        // Must exist before the click, which returns only after the message box has been closed.
        BoxAnswerer answerer;
        okButton(dialog)->click();

        // Exactly one box in either case: a refusal or a confirmation, never both.
        QCOMPARE(answerer.boxes.size(), 1);
        const BoxAnswerer::Box box = answerer.boxes.first();
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.parent, &dialog);
        // A refusal leaves the dialog open with the text untouched, spaces included, so that the
        // user can correct it. Success closes the dialog and emits the signal once.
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

    // What the user types is matched against the names and their pinyin; the suggestions
    // come in the list's order and say which of the places of a name each one is.
    void suggestions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");

        const QStringList chaoyang = {QStringLiteral("朝阳 · 北京"), QStringLiteral("朝阳 · 吉林 长春"),
                                      QStringLiteral("朝阳 · 辽宁")};
        QTest::newRow("pinyin start") << QStringLiteral("beij") << QStringList{QStringLiteral("北京 · 北京")};
        // The pinyin start matches two names: the three places of 朝阳 come first and 潮阳 follows.
        // The Chinese name in the next row leaves only the three.
        QTest::newRow("pinyin of a shared name") << QStringLiteral("chaoy")
                                                 << chaoyang + QStringList{QStringLiteral("潮阳 · 广东")};
        QTest::newRow("Chinese name") << QStringLiteral("朝阳") << chaoyang;
        QTest::newRow("another shared name") << QStringLiteral("西安")
                                             << QStringList{QStringLiteral("西安 · 黑龙江 牡丹江"),
                                                            QStringLiteral("西安 · 吉林 辽源"),
                                                            QStringLiteral("西安 · 陕西")};
        // The dialog has a fixed width of 237, so this long label needs a popup wider than the
        // field it belongs to.
        QTest::newRow("wider than the line edit") << QStringLiteral("甘南")
                                                  << QStringList{QStringLiteral("甘南 · 黑龙江 齐齐哈尔"),
                                                                 QStringLiteral("甘南 · 甘肃")};
        QTest::newRow("nothing matches") << QStringLiteral("xyzq") << QStringList();
    }
    void suggestions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);

        ChangCity dialog;
        dialog.show();
        // Focus and keys need an active window; typing before that could leave the suggestions
        // closed.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        type(dialog, typed);
        QCOMPARE(suggestionsShown(dialog), shown);
        // Each suggestion shows whole.
        QAbstractItemView *popup = lineEdit(dialog)->completer()->popup();
        // With no match there is no popup to measure; otherwise its visible width must hold the
        // widest row of the first column.
        if (popup->isVisible())
            QVERIFY(popup->viewport()->width() >= popup->sizeHintForColumn(0));
    }

    // Picking by keyboard fills in the name and keeps the place; Return then announces it.
    // With none highlighted, Return announces at once: a text that is no place name takes
    // the first suggestion, a place name stands for itself; with no suggestion, nothing.
    void returnInTheSuggestions_data()
    {
        QTest::addColumn<QString>("typed");
        // How often Down is pressed before the choosing Return; 0 leaves the list open with
        // nothing highlighted.
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("name"); // empty: refused
        // What pickedCityId() gives at the end. Empty for a name that stands for itself, where no
        // place was picked; not looked at in the refused row.
        QTest::addColumn<QString>("id");

        QTest::newRow("first of a shared name") << QStringLiteral("chaoy") << 1 << QStringLiteral("朝阳") << QStringLiteral("101010300");
        QTest::newRow("second of a shared name") << QStringLiteral("chaoy") << 2 << QStringLiteral("朝阳") << QStringLiteral("101060110");
        QTest::newRow("by pinyin") << QStringLiteral("beij") << 1 << QStringLiteral("北京") << QStringLiteral("101010100");
        // Three Downs pass the places in 黑龙江 and 吉林 and reach the one in 陕西.
        QTest::newRow("by Chinese name, last place") << QStringLiteral("西安") << 3 << QStringLiteral("西安") << QStringLiteral("101110101");
        QTest::newRow("none highlighted, pinyin of one place") << QStringLiteral("beij") << 0 << QStringLiteral("北京") << QStringLiteral("101010100");
        QTest::newRow("none highlighted, pinyin of several") << QStringLiteral("chaoy") << 0 << QStringLiteral("朝阳") << QStringLiteral("101010300");
        QTest::newRow("none highlighted, the start of a name") << QStringLiteral("北") << 0 << QStringLiteral("北京") << QStringLiteral("101010100");
        QTest::newRow("none highlighted, a place name") << QStringLiteral("朝阳") << 0 << QStringLiteral("朝阳") << QString();
        QTest::newRow("no suggestion") << QStringLiteral("xyzq") << 0 << QString() << QString();
    }
    void returnInTheSuggestions()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, name);
        QFETCH(QString, id);

        ChangCity dialog;
        QSignalSpy changed(&dialog, &ChangCity::setCurrentCity);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        type(dialog, typed);
        // The list must be open exactly when the row expects a city, or Return would be tested
        // along a different path than the row says.
        QCOMPARE(suggestionsShown(dialog).isEmpty(), name.isEmpty());
        BoxAnswerer answerer;
        // The Return inside pick() fills in the name and records the place but announces nothing.
        // The list is closed then, so the next Return goes to the line edit.
        if (downs > 0) {
            pick(downs);
            QCOMPARE(lineEdit(dialog)->text(), name);
            QCOMPARE(dialog.pickedCityId(name), id);
            QCOMPARE(changed.size(), 0);
        }
        // With downs at 0 the list is still open and this Return goes to it; one press has to both
        // complete the text and announce it.
        press(Qt::Key_Return);
        QCOMPARE(answerer.boxes.size(), 1);
        if (name.isEmpty()) {
            QCOMPARE(answerer.boxes.first().text, notFound);
            QCOMPARE(changed.size(), 0);
            QCOMPARE(lineEdit(dialog)->text(), typed);
            return;
        }
        QCOMPARE(answerer.boxes.first().text, QStringLiteral("已经切换到：") + name);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), name);
        QCOMPARE(dialog.pickedCityId(name), id);
    }

    // A name typed, or changed, by hand is a name alone: the last place of it wins.
    void typingForgetsThePick()
    {
        ChangCity dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        type(dialog, QStringLiteral("chaoy"));
        pick(1);
        QCOMPARE(dialog.pickedCityId(QStringLiteral("朝阳")), QStringLiteral("101010300"));
        // Removing and retyping the last character gives the same text as before the pick. The
        // pick must be forgotten all the same, so comparing texts would not be enough to decide
        // it.
        press(Qt::Key_Backspace);
        type(dialog, QStringLiteral("阳"));
        QCOMPARE(lineEdit(dialog)->text(), QStringLiteral("朝阳"));
        QVERIFY(dialog.pickedCityId(QStringLiteral("朝阳")).isEmpty());

        type(dialog, QStringLiteral("x"));
        QVERIFY(suggestionsShown(dialog).isEmpty());
        // Otherwise the next letters would be added to "朝阳x" and match nothing.
        lineEdit(dialog)->clear();
        type(dialog, QStringLiteral("chaoy"));
        pick(1);
        // The picked id is given out for its own name only; asking with another name gives an
        // empty string even while a pick is held.
        QVERIFY(dialog.pickedCityId(QStringLiteral("北京")).isEmpty());
    }

    void form()
    {
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9)); // the desktop's default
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
        // A screen reader names the field by the label before it.
        QCOMPARE(QAccessible::queryAccessibleInterface(lineEdit(dialog))->text(QAccessible::Name),
                 QStringLiteral("城市："));
    }

    // Laid out by its contents: never smaller than designed, every text whole at a larger
    // font, and still not resizable.
    void wholeAtEveryFont_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("9 pt, the default") << 9.0;
        QTest::newRow("13.5 pt") << 13.5;
        QTest::newRow("18 pt") << 18.0;
    }
    void wholeAtEveryFont()
    {
        QFETCH(qreal, pointSize);
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
        ChangCity dialog;
        lineEdit(dialog)->setText(QStringLiteral("乌鲁木齐"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.width() >= 237 && dialog.height() >= 102);
        QCOMPARE(dialog.minimumSize(), dialog.size());
        QCOMPARE(dialog.maximumSize(), dialog.size());
        for (QWidget *part : dialog.findChildren<QWidget *>()) {
            if (!part->isVisible())
                continue;
            const QSize whole = part->sizeHint();
            QVERIFY2(part->width() >= whole.width() && part->height() >= whole.height(),
                     qPrintable(QStringLiteral("%1 at %2 pt: %3x%4, its text needs %5x%6").arg(part->objectName())
                                    .arg(pointSize).arg(part->width()).arg(part->height()).arg(whole.width())
                                    .arg(whole.height())));
        }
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
        // The text was set and not typed, so no suggestion list takes this Return; it goes to the
        // line edit and from there presses Ok.
        QTest::keyClick(lineEdit(dialog), Qt::Key_Return);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void unreadableListRefusesEverything()
    {
        QTemporaryDir dir;
        // Has to be listening before the dialog is built, since the list is read, and the failure
        // reported, in the constructor.
        MessageLog log;
        ChangCity dialog(nullptr, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(log.count(QStringLiteral("could't open projects json")), 1);
        QSignalSpy changed(&dialog, &ChangCity::setCurrentCity);
        lineEdit(dialog)->setText(QStringLiteral("北京"));
        BoxAnswerer answerer;
        okButton(dialog)->click();
        QCOMPARE(changed.size(), 0);
        // value(0) gives an empty Box if none was shown, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(answerer.boxes.value(0).text, notFound);
    }

    // The whole change through the weather block: menu, dialog, setting, request, next start.
    void changeThroughTheWeatherBlock()
    {
        TestHome home;
        HttpsStub &stub = service->server();

        Weather block;
        service->serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QMenu *menu = openMenu(&block);
        QVERIFY(menu);
        action(menu, changeCity)->trigger();
        menu->hide();

        auto *dialog = block.findChild<ChangCity *>();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("遵义"));
        // Showing the dialog asks for nothing.
        QVERIFY(client(block)->requestsInFlight() == 0);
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
        action(menu, changeCity)->trigger();
        menu->hide();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("北京"));
        QCOMPARE(lineEdit(*dialog)->text(), QStringLiteral("北京"));
        dialog->close();

        Weather next;
        service->serve(next);
        QTRY_COMPARE(stub.targets.size(), 3);
        QVERIFY(stub.targets.last().endsWith("cityid=101010100"));
    }

    // Each time it opens from the weather block's menu: beside the panel on its screen, never
    // over it, at one place for one place of the panel; the keyboard in the line edit with the
    // last text selected, so that typing replaces it, even after a click on 确定 took the focus.
    void eachOpening()
    {
        TestHome home;
        Widget panel;
        panel.move(600, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *block = panel.findChild<Weather *>();
        const auto open = [block] {
            QMenu *menu = openMenu(block);
            menu->hide(); // as a click on the entry does, before the entry is triggered
            action(menu, changeCity)->trigger();
            auto *dialog = block->findChild<ChangCity *>();
            return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
        };
        const auto besideThePanel = [&panel](const QRect &dialog) {
            return !dialog.intersects(panel.frameGeometry())
                && panel.screen()->availableGeometry().contains(dialog);
        };

        ChangCity *dialog = open();
        QVERIFY(dialog);
        const QRect first = dialog->frameGeometry();
        QVERIFY(besideThePanel(first));
        // Where the keys go while it is the active window.
        QCOMPARE(dialog->focusWidget(), lineEdit(*dialog));
        lineEdit(*dialog)->setText(QStringLiteral("北京"));
        {
            BoxAnswerer answerer;
            QTest::mouseClick(okButton(*dialog), Qt::LeftButton);
        }
        QVERIFY(!dialog->isVisible());

        QVERIFY(open());
        QCOMPARE(dialog->frameGeometry(), first);
        QCOMPARE(dialog->focusWidget(), lineEdit(*dialog));
        QCOMPARE(lineEdit(*dialog)->selectedText(), QStringLiteral("北京"));
        QTest::keyClicks(dialog->focusWidget(), QStringLiteral("beij"));
        QCOMPARE(lineEdit(*dialog)->text(), QStringLiteral("beij"));
        QCOMPARE(suggestionsShown(*dialog), QStringList{QStringLiteral("北京 · 北京")});
        press(Qt::Key_Escape);
        dialog->close();

        // Where the panel has gone since, beside it there.
        panel.move(200, 100);
        QVERIFY(open());
        QVERIFY(besideThePanel(dialog->frameGeometry()));
        QVERIFY(dialog->frameGeometry() != first);
        dialog->close();
    }

    // A place picked among those of one name is the one asked for, and stays so after a
    // restart; the file keeps the name as the city and the place beside it. The same name
    // typed by hand afterwards goes back to the last place of that name.
    void pickedPlaceThroughTheWeatherBlock()
    {
        TestHome home;
        HttpsStub &stub = service->server();
        const auto stored = [&home](const char *key) {
            return QSettings(home.settingsFile(), QSettings::IniFormat).value(QLatin1String(key));
        };

        Weather block;
        service->serve(block);
        QTRY_COMPARE(stub.targets.size(), 1);
        QMenu *menu = openMenu(&block);
        QVERIFY(menu);
        action(menu, changeCity)->trigger(); // the dialog is made at its first use
        menu->hide();
        auto *dialog = block.findChild<ChangCity *>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        type(*dialog, QStringLiteral("chaoy"));
        QCOMPARE(suggestionsShown(*dialog).value(0), QStringLiteral("朝阳 · 北京"));
        pick(1);
        {
            BoxAnswerer answerer;
            press(Qt::Key_Return);
        }
        QTRY_COMPARE(stub.targets.size(), 2);
        QVERIFY(stub.targets.last().endsWith("cityid=101010300"));
        QCOMPARE(stored("weather/CurrentCity").toString(), QStringLiteral("朝阳"));
        QCOMPARE(stored("weather/CurrentCityId").toString(), QStringLiteral("101010300"));

        {
            Weather next;
            service->serve(next);
            QCOMPARE(next.getCity(), QStringLiteral("朝阳"));
            QTRY_COMPARE(stub.targets.size(), 3);
            QVERIFY(stub.targets.last().endsWith("cityid=101010300"));
        }

        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        lineEdit(*dialog)->clear();
        type(*dialog, QStringLiteral("朝阳"));
        QVERIFY(QApplication::activePopupWidget()); // the suggestions are open, none chosen
        {
            BoxAnswerer answerer;
            press(Qt::Key_Return);
        }
        QTRY_COMPARE(stub.targets.size(), 4);
        QVERIFY(stub.targets.last().endsWith("cityid=101071201"));
        QVERIFY(!stored("weather/CurrentCityId").isValid());
        QCOMPARE(stored("weather/CurrentCity").toString(), QStringLiteral("朝阳"));
    }

    // A change that cannot be kept still counts for this run: the block asks for the new city,
    // the dialog warns instead of confirming, one line on the debug output says why, and what
    // stood there before is left as it was.
    void changeNotKept_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("a directory in its place") << "directory";
        QTest::newRow("a FIFO in its place") << "fifo";
        QTest::newRow("a full disk") << "full disk";
        QTest::newRow("a read-only file system") << "read-only file system";
        QTest::newRow("a read-only directory") << "read-only directory";
    }
    void changeNotKept()
    {
        QFETCH(QString, obstacle);

        TestHome home;
        HttpsStub &stub = service->server();
        QVERIFY(QDir().mkpath(home.configDir()));
        const QByteArray shanghai = "[weather]\nCurrentCity=\\x4e0a\\x6d77\n";
        const auto writeShanghai = [&home, &shanghai] {
            QFile file(home.settingsFile());
            return file.open(QIODevice::WriteOnly) && file.write(shanghai) == shanghai.size();
        };
        QScopedPointer<Fifo> fifo;
        QScopedPointer<SmallDisk> disk;
        if (obstacle == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(home.settingsFile()));
        if (obstacle == QLatin1String("fifo")) {
            fifo.reset(new Fifo(home.settingsFile()));
            QVERIFY(fifo->isMade());
        }
        if (obstacle == QLatin1String("full disk") || obstacle == QLatin1String("read-only file system")) {
            disk.reset(new SmallDisk(home.configDir()));
            if (!disk->isMounted())
                QSKIP(disk->whyNot());
            QVERIFY(writeShanghai());
            QVERIFY(obstacle == QLatin1String("full disk") ? disk->fill() : disk->makeReadOnly());
        }
        if (obstacle == QLatin1String("read-only directory")) {
            if (geteuid() == 0)
                QSKIP("root writes into a read-only directory all the same");
            QVERIFY(writeShanghai());
            QVERIFY(QFile::setPermissions(home.configDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const auto writable = qScopeGuard([&home] {
            QFile::setPermissions(home.configDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        Weather block;
        service->serve(block);
        QTRY_COMPARE(stub.targets.size(), 1);
        QMenu *menu = openMenu(&block);
        QVERIFY(menu);
        action(menu, changeCity)->trigger();
        menu->hide();
        auto *dialog = block.findChild<ChangCity *>();
        lineEdit(*dialog)->setText(QStringLiteral("北京"));
        MessageLog log;
        BoxAnswerer answerer;
        okButton(*dialog)->click();

        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(answerer.boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(answerer.boxes.first().text, QStringLiteral("无法保存设置：设置文件无法写入（%1）").arg(home.settingsFile()));
        QVERIFY(!dialog->isVisible());
        QVERIFY2(log.lines().filter(QStringLiteral("settings file")).size() == 1
                     && log.lines().contains(QStringLiteral("QVariant(QString, \"北京\") ++++++++++")),
                 qPrintable(log.lines().join('\n')));
        QCOMPARE(block.getCity(), QStringLiteral("北京"));
        QTRY_COMPARE(stub.targets.size(), 2);
        QVERIFY(stub.targets.last().endsWith("cityid=101010100"));

        if (fifo)
            QVERIFY(!fifo->wasOpened());
        if (obstacle == QLatin1String("directory"))
            QVERIFY(QFileInfo(home.settingsFile()).isDir());
        if (disk || obstacle == QLatin1String("read-only directory")) {
            QFile file(home.settingsFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), shanghai);
        }
    }
};

// Creates the QApplication the widgets need. The moc include follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestChangCity)
#include "tst_changcity.moc"
