#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

// Right-clicks the widget at a point of its own and returns the menu it opened (its direct
// child), or nothing.
inline QMenu *openMenu(QWidget *widget, QPoint at = QPoint(2, 2))
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return widget->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
}

// The menu's entry with that text, or nothing.
inline QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *candidate : menu->actions())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}
