#pragma once

// The panel's and the weather block's context menus: one per process each, built at the
// first right click and shown at the cursor without waiting for the choice.

#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// Builds `menu` with `owner` as parent if there is none, gives it the entries while it has
// none (the choice goes to `chosen`, with `owner` as context), and shows it at the cursor.
void popUpMenu(QPointer<QMenu> &menu, QWidget *owner, const QStringList &entries,
               const std::function<void(QAction *)> &chosen);
