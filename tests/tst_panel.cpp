#include "platform.h"
#include "pngresource.h"
#include "widget.h"

#include "testhome.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopWidget>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest>

namespace {
void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void rightClick(QWidget *widget, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}
}

class TestPanel : public QObject
{
    Q_OBJECT

private:
    TestHome home; // the weather block inside reads and makes its settings here

private slots:
    void startPosition_data()
    {
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<QPoint>("position");

        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QPoint(1648, 640);
        QTest::newRow("1366 x 768") << QSize(1366, 768) << QPoint(1094, 484);
        QTest::newRow("two screens side by side") << QSize(3840, 1080) << QPoint(3568, 640);
        QTest::newRow("odd height drops the half") << QSize(1920, 1081) << QPoint(1648, 640);
    }
    void startPosition()
    {
        QFETCH(QSize, desktop);
        QFETCH(QPoint, position);
        QCOMPARE(Widget::startPosition(desktop, QSize(72, 46)), position);
    }

    // The real placement uses the form's size, before any layout has grown the window.
    void placedFromTheDesignedSize()
    {
        Widget panel;
        QCOMPARE(panel.pos(), Widget::startPosition(QApplication::desktop()->size(), QSize(72, 46)));
    }

    void form()
    {
        const auto drawnAlone = [](QWidget *widget) { // without the window's background
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        Widget panel;
        QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
        const Qt::WindowFlags hints = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        QCOMPARE(panel.windowFlags() & hints, hints);
        const QList<QPair<const char *, QString>> arrows{{"label", QStringLiteral(":/icon/上传")},
                                                         {"label_2", QStringLiteral(":/icon/下载")}};
        for (const auto &[name, picture] : arrows) {
            auto *icon = panel.findChild<QLabel *>(QLatin1String(name));
            QVERIFY(icon);
            QCOMPARE(icon->size(), QSize(23, 23));
            QVERIFY(icon->hasScaledContents());
            QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
            // It looks as the whole picture stretched by the label looks.
            QLabel stretched;
            stretched.setFixedSize(icon->size());
            stretched.setScaledContents(true);
            stretched.setPixmap(PngResource::read(picture));
            QCOMPARE(drawnAlone(icon), drawnAlone(&stretched));
        }
    }

    // The speed column is as wide as the widest text from the start: the window keeps its
    // width whatever the speed, and the weather block beside it stays where it is.
    void steadySpeedColumn()
    {
        Widget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QLabel *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
        QLabel *down = panel.findChild<QLabel *>(QStringLiteral("label_down"));
        QVERIFY(up && down);
        const int width = panel.width();
        const QList<QWidget *> row = panel.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        auto positions = [&row] {
            QList<QPoint> points;
            for (const QWidget *widget : row)
                points << widget->pos();
            return points;
        };
        const QList<QPoint> before = positions();
        for (const char *text : {"999.99 M/s", "1024.00 M/s", "1023.00 K/s", "0.00 K/s"}) {
            up->setText(QLatin1String(text));
            down->setText(QLatin1String(text));
            QVERIFY2(up->fontMetrics().horizontalAdvance(up->text()) <= up->contentsRect().width(), text);
            QApplication::processEvents();
            QCOMPARE(panel.width(), width);
            QCOMPARE(positions(), before);
        }
    }

    // Without a compositing manager the panel paints itself in the palette's window colour;
    // with one, its own background stays clear for the desktop to show through.
    void backgroundFollowsTheCompositor()
    {
        Widget panel;
        QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
        panel.setCompositing(false);
        QVERIFY(panel.isOpaque());
        QImage picture = panel.grab().toImage();
        QCOMPARE(picture.pixelColor(1, 1), panel.palette().window().color());
        panel.setCompositing(true);
        QVERIFY(!panel.isOpaque());
        picture = panel.grab().toImage();
        QCOMPARE(picture.pixelColor(1, 1).alpha(), 0);
    }

    void platformDefaults_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("set");

        const QString noGl = QStringLiteral("QT_XCB_GL_INTEGRATION=none");
        const QString noBearer = QStringLiteral("QT_EXCLUDE_GENERIC_BEARER=1");
        const QString xcb = QStringLiteral("QT_QPA_PLATFORM=xcb");
        QTest::newRow("X11 session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QStringList{noGl, noBearer};
        QTest::newRow("the user's GL integration stands")
            << QStringList{"DISPLAY=:0", "QT_XCB_GL_INTEGRATION=xcb_glx"} << QStringList{noBearer};
        QTest::newRow("even an empty one") << QStringList{"DISPLAY=:0", "QT_XCB_GL_INTEGRATION="} << QStringList{noBearer};
        QTest::newRow("the user's bearer choice stands")
            << QStringList{"DISPLAY=:0", "QT_EXCLUDE_GENERIC_BEARER=0"} << QStringList{noGl};
        QTest::newRow("Wayland with XWayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
            << QStringList{xcb, noGl, noBearer};
        QTest::newRow("Wayland named only by its display")
            << QStringList{"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0"} << QStringList{xcb, noGl, noBearer};
        QTest::newRow("Wayland without XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QStringList{noGl, noBearer};
        QTest::newRow("the user's platform stands")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"}
            << QStringList{noGl, noBearer};
        QTest::newRow("even an empty platform")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM="} << QStringList{noGl, noBearer};
    }
    void platformDefaults()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, set);

        QProcessEnvironment variables;
        for (const QString &variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QStringList chosen;
        for (const auto &variable : ::platformDefaults(variables))
            chosen << QString::fromLatin1(variable.first + '=' + variable.second);
        QCOMPARE(chosen, set);
    }

    void dragging_data()
    {
        QTest::addColumn<int>("buttonValue");
        QTest::newRow("left button") << int(Qt::LeftButton);
        QTest::newRow("middle button") << int(Qt::MiddleButton);
        QTest::newRow("right button") << int(Qt::RightButton);
    }
    void dragging()
    {
        QFETCH(int, buttonValue);
        const auto button = Qt::MouseButton(buttonValue);
        Widget panel;
        panel.move(100, 100);

        sendMouse(&panel, QEvent::MouseButtonPress, QPoint(10, 5), QPoint(110, 105), button, button);
        sendMouse(&panel, QEvent::MouseMove, QPoint(400, 200), QPoint(500, 300), Qt::NoButton, button);
        QCOMPARE(panel.pos(), QPoint(490, 295));

        sendMouse(&panel, QEvent::MouseButtonRelease, QPoint(10, 5), QPoint(500, 300), button, Qt::NoButton);
        sendMouse(&panel, QEvent::MouseMove, QPoint(10, 5), QPoint(800, 600), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(490, 295));
    }

    void moveWithoutPressDoesNothing()
    {
        Widget panel;
        panel.move(100, 100);
        sendMouse(&panel, QEvent::MouseMove, QPoint(10, 5), QPoint(700, 700), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(100, 100));
    }

    void menuIsBuiltOnce()
    {
        Widget panel;
        for (int i = 0; i < 3; ++i)
            rightClick(&panel, QPoint(5, 5));
        const QList<QMenu *> menus = panel.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(actionTexts(menus.first()), QStringList({QStringLiteral("&刷新"), QStringLiteral("&退出")}));
        QVERIFY(menus.first()->isVisible());
        menus.first()->hide();
    }

    void quitEndsTheEventLoop()
    {
        Widget panel;
        panel.show();
        rightClick(&panel, QPoint(5, 5));
        QMenu *menu = panel.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(menu);
        QAction *quit = menu->actions().value(1);
        QTimer::singleShot(0, quit, &QAction::trigger);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!panel.isVisible());
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
