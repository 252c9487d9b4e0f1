#include "widget.h"
#include "ui_widget.h"

#include "accessible.h"
#include "autostart.h"
#include "drawnfont.h"
#include "placement.h"
#include "platform.h"
#include "pngresource.h"
#include "popupmenu.h"
#include "settingsfile.h"
#include "temperature.h"
#include "texthalo.h"
#include "ticker.h"
#include "weather.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopWidget>
#include <QDir>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QPixmap>
#include <QWindow>

#include <optional>

namespace {
constexpr int weatherStartWidth = 80; // its height is the panel's
const QColor textBlue(0, 85, 255);
// Every character the panel shows of its own, beside the Chinese of the weather block.
const QString shownCharacters = QStringLiteral("0123456789.- ℃ K/s M/s G/s | … -- 加载中");
// What task switchers, window lists and wmctrl show for the panel.
const QString windowName = QStringLiteral("quorvelDesk");
// Where the user last put the panel's top-left corner, in the settings file.
const QString positionKey = QStringLiteral("panel/Position");

// The position stored in the settings file, if it holds one (a point, not any other value).
std::optional<QPoint> storedPosition()
{
    SettingsFile settings;
    settings.read();
    return settings.point(positionKey);
}

// The one place that writes it; every other key of the file stays as it is. A failed write
// says so on the debug output, and the panel stays where it was put for this run.
void storePosition(const QPoint &topLeft)
{
    SettingsFile().write({{positionKey, topLeft}});
}

// The application's icon at the sizes a window manager shows it at. Read as PNG, as the
// arrows are: handed the files, QIcon would load its engines and every image plugin first.
QIcon applicationIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(PngResource::read(QStringLiteral(":/appicon/%1.png").arg(side)));
    return icon;
}

// Some 30000 interfaces; a machine with more shows no speeds rather than read it all.
constexpr qint64 largestNetDev = 4 << 20;

// Every interface's counters, or none when the file cannot be read.
NetDevTable readNetDev(KernelFile &file)
{
    const std::optional<QByteArray> text = file.read();
    return text ? parseNetDev(*text) : NetDevTable();
}

// The picture at the size a label of `side` pixels with scaled contents draws it, scaled as
// the label would scale it. Given this, the label keeps neither the 200 px source nor its
// own full-size copy of it, and draws the same pixels.
QPixmap atLabelSize(const QPixmap &picture, int side, qreal ratio)
{
    if (picture.isNull())
        return picture;
    const QSize drawn = QSize(side, side) * ratio;
    QPixmap scaled = QPixmap::fromImage(
        picture.toImage().scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}
}

Widget::Widget(QWidget *parent, const QString &netDevPath, const QString &sysfsRoot)
    : QWidget(parent)
    , ui(new Ui_Widget)
    , pressPos(0, 0)
    , netDev(netDevPath, largestNetDev)
    , sysfsRoot(sysfsRoot)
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
    // The form's title is "Widget"; the dialogs opened from the panel take its icon too.
    setWindowTitle(windowName);
    setWindowIcon(applicationIcon());

    installAccessibleInterfaces();
    setAccessibleName(windowName);
    // Blue as a palette rather than a style sheet: a palette stays on the panel's own
    // widgets, where a style sheet reaches into its menus, the dialog and the tool tips,
    // which keep the desktop's colours.
    QPalette blue;
    blue.setColor(QPalette::WindowText, textBlue);
    setPalette(blue);

    const int iconSide = height() / 2;
    for (QLabel *label : {ui->label, ui->label_2}) {
        label->setFixedSize(iconSide, iconSide);
        label->setScaledContents(true);
    }
    const qreal ratio = devicePixelRatioF();
    ui->label->setPixmap(atLabelSize(PngResource::read(QStringLiteral(":/icon/上传")), iconSide, ratio));
    ui->label_2->setPixmap(atLabelSize(PngResource::read(QStringLiteral(":/icon/下载")), iconSide, ratio));

    // The pictures, icon and arrows, were read as fontconfig read its configuration on
    // another core (platform.h); the first font waits for it here.
    awaitFontConfiguration();
    drawEveryGlyph();
    keepSpeedColumnSteady(iconSide);
    nameSpeeds();

    // The window always gets a visual with alpha, so that it can turn translucent when a
    // compositor starts; while none runs it paints itself opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *compositor = new CompositorWatch(this);
    setCompositing(compositor->isRunning());
    connect(compositor, &CompositorWatch::runningChanged, this, &Widget::setCompositing);
    // The start rule places the form's size, before any layout has grown the window.
    const QSize designed = size();
    // A widget on the desktop: it takes no keyboard focus, neither when it appears nor when
    // clicked, so its tool tips have to show while another window is active. Nor is it shown
    // "without activating" on top of that: the window would then carry a user time of 0, which
    // KWin takes for a window denied the focus it asked for, and marks as asking for attention.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // The panel lives as long as the process, so its ticker may as well be its child.
    ticker = new Ticker(this);
    ticker->setObjectName(QStringLiteral("ticker"));
    weather = new Weather;
    temperature = new Temperature(this, sysfsRoot, ticker);
    weather->resize(weatherStartWidth, height());
    ui->horizontalLayout_2->addWidget(weather);
    ui->horizontalLayout_2->insertWidget(0, temperature);
    // The window is as large as its row needs, no larger, after every change of the row:
    // narrower again after a long weather text, and never the taller box Qt gives a window
    // whose layout could grow.
    ui->horizontalLayout_2->setSizeConstraint(QLayout::SetFixedSize);

    lastCounters = readNetDev(netDev);
    ticker->every(tickMs, this, [this] { tick(); });

    // Every part of the row, the ring's own inner widgets too; the dialog and the menus, made
    // later, are windows of their own and keep their mouse.
    for (QWidget *part : findChildren<QWidget *>())
        part->installEventFilter(this);

    placeAtStart(designed);
    // The window exists from here on, so that the window manager finds the hints at its
    // first mapping.
    winId();
    markAsDesktopWidget(windowHandle());
    windowHandle()->installEventFilter(this);
}

// The desktop's font with a family first that draws what the desktop's own leaves blank
// ("℃" in WenQuanYi Micro Hei, which fontconfig puts first in Chinese locales); only the
// families are set, so that the size still follows the desktop's font.
void Widget::drawEveryGlyph()
{
    QFont families;
    const QStringList drawing = familiesDrawing(QApplication::font(this), shownCharacters);
    if (!drawing.isEmpty())
        families.setFamilies(drawing);
    setFont(families);
}

bool Widget::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationFontChange)
        drawEveryGlyph();
    return QWidget::event(event);
}

// Where the user put it, where the whole panel shows there on one of today's monitors;
// otherwise the start position.
void Widget::placeAtStart(const QSize &designed)
{
    const QList<Placement::Screen> screens = Placement::currentScreens();
    // The size the row gives the window when it is shown.
    const QSize shown = size().expandedTo(minimumSizeHint());
    const QPoint start = Placement::startPosition(QApplication::desktop()->size(), designed, shown, screens);
    placed = shiftedTo = Placement::storedOrStart(storedPosition(), shown, screens, start);
    move(placed);
}

// The widest speed text takes its place from the start, so that neither the window nor
// the weather block beside it moves when the speed changes. Each text is as high as the
// arrow beside it, as the row gave it before; fixed both ways, a new text asks for no new
// layout of the row, only for the label's own repaint; a font taller than the arrow makes
// the text as tall as the font. Each text has a halo, so that it reads over any wallpaper.
void Widget::keepSpeedColumnSteady(int iconSide)
{
    for (QLabel *label : {ui->label_up, ui->label_down}) {
        TextHalo::surround(label);
        const QFontMetrics metrics = label->fontMetrics();
        int widest = 0;
        for (const QString &text : {getFormatSpeed(1024ULL * 1024 * 1024 - 1), getFormatSpeed(1023ULL * 1024),
                                    getFormatSpeed(1024ULL * 1024 * 1024 * 1023), label->text()})
            widest = qMax(widest, metrics.horizontalAdvance(text));
        label->setFixedSize(widest + 2 * label->margin(), qMax(iconSide, metrics.height() + 2 * label->margin()));
    }
}

// Each speed with its direction, as the arrow beside it shows it.
void Widget::nameSpeeds()
{
    ui->label_up->setAccessibleName(tr("上传 %1").arg(ui->label_up->text()));
    ui->label_down->setAccessibleName(tr("下载 %1").arg(ui->label_down->text()));
}

void Widget::setCompositing(bool running)
{
    if (opaque == !running)
        return;
    opaque = !running;
    update();
}

void Widget::paintEvent(QPaintEvent *)
{
    if (!opaque)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

// The row grows to the right with a longer weather text; near the right edge of the screen
// the panel makes room by shifting left, and goes back to where it was put once it is narrower.
// It moves for nothing else: a panel put partly past an edge stays there.
void Widget::resizeEvent(QResizeEvent *event)
{
    // Anywhere else than where it shifted itself, something else has put it there since.
    if (pos() != shiftedTo)
        placed = pos();
    const int grown = event->size().width() - event->oldSize().width();
    if (grown == 0 || !event->oldSize().isValid())
        return;
    const QList<Placement::Screen> screens = Placement::currentScreens();
    const int holder = Placement::screenAt(screens, QPoint(placed.x(), placed.y() + height() / 2));
    if (holder < 0)
        return;
    const QPoint onScreen = Placement::shiftedOntoScreen(placed, size(), screens.at(holder).available);
    // Wider, only ever to the left; narrower, only ever back to where it was put.
    shiftedTo = QPoint(grown > 0 ? qMin(pos().x(), onScreen.x()) : qMax(pos().x(), onScreen.x()), pos().y());
    if (shiftedTo != pos())
        move(shiftedTo);
}

void Widget::tick()
{
    const NetDevTable latest = readNetDev(netDev);
    const Traffic moved = growth(lastCounters, latest);
    const int interval = ticker->interval(this);
    lastCounters = latest;
    const QString up = getFormatSpeed(bytesPerSecond(moved.transmitted, interval));
    const QString down = getFormatSpeed(bytesPerSecond(moved.received, interval));
    // An unchanged speed is neither painted nor told to a screen reader again.
    if (up == ui->label_up->text() && down == ui->label_down->text())
        return;
    ui->label_up->setText(up);
    ui->label_down->setText(down);
    nameSpeeds();
}

void Widget::getNetworkBandWidth(unsigned long long &receiveBytes,
                                 unsigned long long &transmitBytes,
                                 const QString &path)
{
    KernelFile file(path, largestNetDev);
    const Traffic sum = totals(readNetDev(file));
    receiveBytes = sum.received;
    transmitBytes = sum.transmitted;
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

void Widget::mousePressEvent(QMouseEvent *event)
{
    pressAt(event->pos());
}

void Widget::mouseReleaseEvent(QMouseEvent *)
{
    release();
}

void Widget::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(event->globalPos());
}

bool Widget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && windowHandle()->isExposed())
            settleWithTheWindowManager();
        return QWidget::eventFilter(watched, event);
    }
    // A part that took a button's release for itself (the ring does, for a click nothing
    // uses) would leave the drag under way and its end never kept. The parts get no button at
    // all: the first of them to receive it hands it to the panel, and nothing more of it goes
    // round.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease && (type != QEvent::MouseMove || !mousePressed))
        return QWidget::eventFilter(watched, event);
    auto *part = static_cast<QWidget *>(watched);
    if (part->window() != this)
        return QWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonRelease)
        release();
    else if (type == QEvent::MouseMove)
        dragTo(mouse->globalPos());
    else
        pressAt(part->mapTo(this, mouse->pos()));
    return true;
}

// Once the window shows, what window managers made of the panel's first requests is put
// right by asking once more. openbox puts a new window in a frame at (0, 0), tells the window
// of that place, and moves the frame to where the window asked to be without saying so: Qt
// would take the panel to be at (0, 0), and so would everything that goes by its position.
// KWin keeps a tool window on the workspace it opened on, whatever it asked for before it
// was shown.
void Widget::settleWithTheWindowManager()
{
    windowHandle()->removeEventFilter(this);
    if (pos() != placed)
        move(placed);
    markAsDesktopWidget(windowHandle());
}

void Widget::pressAt(const QPoint &local)
{
    // A Wayland window cannot move itself; the compositor drags it while the button is held.
    if (onWayland() && windowHandle() && windowHandle()->startSystemMove())
        return;
    // A second button during a drag goes on with it: the moves so far are still to be kept.
    if (!mousePressed)
        dragMoved = false;
    mousePressed = true;
    pressPos = local;
}

void Widget::dragTo(const QPoint &global)
{
    if (!mousePressed)
        return;
    const QPoint to = global - pressPos;
    if (to == pos())
        return;
    move(to);
    dragMoved = true;
}

// The position is stored once, when a drag that moved the panel ends.
void Widget::release()
{
    if (mousePressed && dragMoved)
        storePosition(pos());
    mousePressed = false;
    dragMoved = false;
}

void Widget::contextMenuEvent(QContextMenuEvent *)
{
    if (!menu) {
        menu = new QMenu(this);
        connect(menu->addAction(tr("&刷新")), &QAction::triggered, this, &Widget::refreshWeather);
        startAtLogin = menu->addAction(tr("登录时启动"));
        startAtLogin->setCheckable(true);
        connect(startAtLogin, &QAction::triggered, this, &Widget::setStartAtLogin);
        connect(menu->addAction(tr("&退出")), &QAction::triggered, this, &Widget::quit);
    }
    // The folder may have changed since, by hand or by the desktop's own settings.
    startAtLogin->setChecked(Autostart::isEnabled());
    popUpAtCursor(menu);
}

void Widget::setStartAtLogin(bool wanted)
{
    const bool done = Autostart::setEnabled(wanted);
    startAtLogin->setChecked(Autostart::isEnabled());
    if (done)
        return;
    QMessageBox::warning(this, tr("提示"),
                         (wanted ? tr("无法设置登录时启动：%1 无法写入") : tr("无法取消登录时启动：%1 无法删除"))
                             .arg(QDir::toNativeSeparators(Autostart::entryPath())),
                         QMessageBox::Ok, QMessageBox::NoButton);
}

void Widget::refreshWeather()
{
    weather->reflashWeather();
}

void Widget::changeCity()
{
    weather->showChangeCity();
}

void Widget::quit()
{
    close();
    QCoreApplication::quit();
}
