#pragma once

// Sizes that follow the desktop's font: the ring's text and the ring that holds it, and the
// change-city dialog. At the default font (9 pt at 96 dpi) each keeps the size it was
// designed with, so that the panel does too.

#include <QFont>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace FontSizes {
constexpr int designedRingSide = 30;
constexpr QSize designedDialog(237, 102);
// The readings the ring is made to hold whole: a cold start outdoors to a CPU past its limit.
constexpr int coldestReading = -40;
constexpr int hottestReading = 105;
// Room between the text and the inside of the ring's line, on each side.
constexpr int ringClearance = 1;

// The ring's text font: this share of the desktop's font, point or pixel sized alike.
QFont ringTextFont(const QFont &desktop);

// The box that every reading from the coldest to the hottest fits in, drawn in `font`:
// the widest ink and the tallest.
QSizeF readingsBox(const QFont &font);

// The side of the smallest ring whose hole (a circle inside its line) holds a text box of
// this size, centred, with the clearance; never less than the designed side.
int ringSide(const QSizeF &textBox, int lineWidth);

// The dialog at the size its contents ask for, never smaller than it was designed.
QSize dialogSize(const QSize &contents);
}
