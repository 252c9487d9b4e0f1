#include "widget.h"
#include "ui_widget.h"

#include "temperature.h"
#include "weather.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopWidget>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
const QString quitText = QStringLiteral("&退出");
constexpr int weatherStartWidth = 80; // its height is the panel's
constexpr int desktopRightGap = 200;
constexpr int belowDesktopMiddle = 100;

// One line of the counter file, from begin to end: the interface name, a colon, then the
// counters, of which the first is the received bytes and the ninth the transmitted bytes.
// Read in place, without copies, as it runs on every tick for every interface. False for
// the loopback and for a line that is not an interface's.
bool readInterfaceLine(const char *begin, const char *end, unsigned long long &received,
                       unsigned long long &transmitted)
{
    const char *colon = static_cast<const char *>(memchr(begin, ':', end - begin));
    if (!colon)
        return false;
    const char *nameStart = begin;
    const char *nameEnd = colon;
    while (nameStart < nameEnd && isspace(static_cast<unsigned char>(*nameStart)))
        ++nameStart;
    while (nameEnd > nameStart && isspace(static_cast<unsigned char>(nameEnd[-1])))
        --nameEnd;
    const QLatin1String name(nameStart, int(nameEnd - nameStart));
    if (name.isEmpty() || name == QLatin1String("lo"))
        return false;

    unsigned long long counters[9];
    const char *cursor = colon + 1;
    for (unsigned long long &counter : counters) {
        while (cursor < end && *cursor == ' ')
            ++cursor;
        if (cursor == end || !isdigit(static_cast<unsigned char>(*cursor)))
            return false;
        char *next = nullptr;
        errno = 0;
        counter = strtoull(cursor, &next, 10);
        if (errno == ERANGE || (next < end && !isspace(static_cast<unsigned char>(*next))))
            return false;
        cursor = next;
    }
    received = counters[0];
    transmitted = counters[8];
    return true;
}
}

Widget::Widget(QWidget *parent, const QString &netDevPath)
    : QWidget(parent)
    , ui(new Ui_Widget)
    , pressPos(0, 0)
    , netDevPath(netDevPath)
{
    ui->setupUi(this);
    Init();
}

Widget::~Widget()
{
    delete ui;
}

void Widget::Init()
{
    mousePressed = false;

    const QPixmap upIcon(QStringLiteral(":/icon/上传"));
    const QPixmap downIcon(QStringLiteral(":/icon/下载"));
    const int iconSide = height() / 2;
    for (QLabel *label : {ui->label, ui->label_2}) {
        label->setFixedSize(iconSide, iconSide);
        label->setScaledContents(true);
    }
    ui->label->setPixmap(upIcon);
    ui->label_2->setPixmap(downIcon);

    setAttribute(Qt::WA_TranslucentBackground);
    move(startPosition(QApplication::desktop()->size(), size()));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    // The panel lives as long as the process, so its timer may as well be its child.
    speedTimer = new QTimer(this);
    weather = new Weather;
    temperature = new Temperature(this);
    weather->resize(weatherStartWidth, height());
    speedTimer->start(tickMs);
    ui->horizontalLayout_2->addWidget(weather);
    ui->horizontalLayout_2->insertWidget(0, temperature);

    getNetworkBandWidth(lastDownBytes, lastUpBytes, netDevPath);
    connect(speedTimer, &QTimer::timeout, this, [this] { tick(); });
}

void Widget::tick()
{
    getNetworkBandWidth(downBytes, upBytes, netDevPath);
    ui->label_up->setText(getFormatSpeed(tickRate(lastUpBytes, upBytes)));
    ui->label_down->setText(getFormatSpeed(tickRate(lastDownBytes, downBytes)));
    lastUpBytes = upBytes;
    lastDownBytes = downBytes;
}

void Widget::getNetworkBandWidth(unsigned long long &receiveBytes,
                                 unsigned long long &transmitBytes,
                                 const QString &path)
{
    receiveBytes = 0;
    transmitBytes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    // The first two lines are the table's header.
    int lineStart = text.indexOf('\n', text.indexOf('\n') + 1) + 1;
    while (lineStart > 0 && lineStart < text.size()) {
        int lineEnd = text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        unsigned long long received = 0;
        unsigned long long transmitted = 0;
        if (readInterfaceLine(text.constData() + lineStart, text.constData() + lineEnd, received, transmitted)) {
            receiveBytes += received;
            transmitBytes += transmitted;
        }
        lineStart = lineEnd + 1;
    }
}

unsigned long long Widget::tickRate(unsigned long long previous, unsigned long long latest)
{
    if (latest < previous)
        return 0;
    // The growth over 1.5 s, as whole bytes per second, without the overflow of 2 * growth.
    const unsigned long long growth = latest - previous;
    return growth / 3 * 2 + growth % 3 * 2 / 3;
}

QString Widget::getFormatSpeed(unsigned long long bytesPerSecond)
{
    const auto kilobytes = static_cast<unsigned long long>(bytesPerSecond / 1024.0);
    if (kilobytes < 1024)
        return QString::number(double(kilobytes), 'f', 2) + QStringLiteral(" K/s");
    if (kilobytes <= 0xFFFFF)
        return QString::number(kilobytes / 1024.0, 'f', 2) + QStringLiteral(" M/s");
    return QString::number(kilobytes / 1048576.0, 'f', 2) + QStringLiteral(" G/s");
}

QPoint Widget::startPosition(const QSize &desktop, const QSize &panel)
{
    return QPoint(desktop.width() - panel.width() - desktopRightGap,
                  desktop.height() / 2 + belowDesktopMiddle);
}

void Widget::mousePressEvent(QMouseEvent *event)
{
    mousePressed = true;
    pressPos = event->pos();
}

void Widget::mouseReleaseEvent(QMouseEvent *)
{
    mousePressed = false;
}

void Widget::mouseMoveEvent(QMouseEvent *event)
{
    if (mousePressed)
        move(event->globalPos() - pressPos);
}

void Widget::contextMenuEvent(QContextMenuEvent *)
{
    // One menu per process; the guarded pointer lets a later panel (as in the tests) make its own.
    static QPointer<QMenu> menu;
    if (!menu)
        menu = new QMenu(this);
    if (menu->actions().isEmpty()) {
        menu->addAction(new QAction(tr("&刷新"), menu));
        menu->addAction(new QAction(tr("&退出"), menu));
        connect(menu, &QMenu::triggered, this, &Widget::menuTriggered);
    }
    menu->move(QCursor::pos());
    menu->show();
}

void Widget::menuTriggered(QAction *action)
{
    if (action->text() == quitText) {
        close();
        QCoreApplication::quit();
        return;
    }
    weather->reflashWeather();
}
