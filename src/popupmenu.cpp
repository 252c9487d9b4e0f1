#include "popupmenu.h"

#include "placement.h"

#include <QCursor>
#include <QMenu>

void popUpAtCursor(QMenu *menu)
{
    const QPoint cursor = QCursor::pos();
    // The size it shows at: its entries' size hint, once its style has been applied.
    menu->ensurePolished();
    const QSize size = menu->sizeHint();
    menu->move(Placement::menuPosition(cursor, size, Placement::menuArea(Placement::currentScreens(), cursor)));
    menu->show();
}
