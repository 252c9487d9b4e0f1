#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QString>

// Message boxes are modal: this answers each one as soon as it shows and keeps what it said.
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

    BoxAnswerer() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            boxes.append({box->icon(), box->windowTitle(), box->text(), box->parentWidget()});
            // Once its own event loop runs.
            QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
        }
        return false;
    }
};
