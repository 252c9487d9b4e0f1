// What the panel is measured against: a bare frameless window with the same libraries and
// the same kind of content (one ring, two texts), and nothing else: no city list, no
// network, no timers, Qt's defaults.

#include <dcircleprogress.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(window.windowFlags() | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("baseline"));

    auto *ring = new Dtk::Widget::DCircleProgress;
    ring->setFixedSize(30, 30);
    ring->setValue(47);
    ring->setText(QStringLiteral("47℃"));

    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("0.00 K/s")));
    texts->addWidget(new QLabel(QStringLiteral("0.00 K/s")));

    auto *row = new QHBoxLayout(&window);
    row->addWidget(ring);
    row->addLayout(texts);

    window.move(1600, 640);
    window.show();
    return app.exec();
}
