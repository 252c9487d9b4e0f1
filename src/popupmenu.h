#pragma once

// How the panel's and the weather block's context menus open: at the cursor, wholly on the
// screen that holds it, without waiting for the choice.

class QMenu;

// Shows the menu at the cursor, flipped or shifted (Placement::menuPosition) so that it lies
// on that screen's available area; returns at once.
void popUpAtCursor(QMenu *menu);
