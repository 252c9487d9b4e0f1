#include "popupmenu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

void popUpMenu(QPointer<QMenu> &menu, QWidget *owner, const QStringList &entries,
               const std::function<void(QAction *)> &chosen)
{
    // The guarded pointer lets a later owner (as in the tests) make its own.
    if (!menu)
        menu = new QMenu(owner);
    if (menu->actions().isEmpty()) {
        for (const QString &entry : entries)
            menu->addAction(new QAction(entry, menu));
        QObject::connect(menu, &QMenu::triggered, owner, chosen);
    }
    menu->move(QCursor::pos());
    menu->show();
}
