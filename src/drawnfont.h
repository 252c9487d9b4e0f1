#pragma once

// Whether a font draws what the panel shows. A font may list a character in its character
// map and draw nothing for it (WenQuanYi Micro Hei and "℃", U+2103); where fontconfig puts
// such a font first for the locale, Qt takes it and never falls back to one that draws.

#include <QFont>
#include <QString>
#include <QStringList>

// The characters of `text` for which `font`, as Qt resolves each one (fallbacks included),
// has no glyph or one that draws nothing; blanks and control characters are not counted.
QString undrawnCharacters(const QFont &font, const QString &text);

// Families to set on a widget whose font is `font` so that every character of `text` is
// drawn: a family that draws the missing ones first, then the font's own for the rest.
// Empty when the font draws them all already, or when no installed family helps.
QStringList familiesDrawing(const QFont &font, const QString &text);
