#include "drawnfont.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

namespace {
// Tried first: Debian's default sans-serif family outside Chinese, Japanese and Korean
// locales (fonts-dejavu-core, which fontconfig itself pulls in), which draws "℃".
const QString preferredFamily = QStringLiteral("DejaVu Sans");

// Whether every glyph of `text` in `font`, fallbacks included, draws something.
bool drawn(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun &run : runs) {
        const QRawFont raw = run.rawFont();
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0 || raw.boundingRect(glyph).isEmpty())
                return false;
    }
    return true;
}

bool counted(uint code)
{
    const QChar::Category category = QChar::category(code);
    return !QChar::isSpace(code) && category != QChar::Other_Control && category != QChar::Other_Format;
}
}

QString undrawnCharacters(const QFont &font, const QString &text)
{
    QStringList characters; // each counted one once, in the order of the text
    for (const uint code : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        if (counted(code) && !characters.contains(character))
            characters.append(character);
    }
    // All of them in one layout first: at start they are nearly always all drawn, and one
    // layout costs about what each character's own does.
    if (characters.isEmpty() || drawn(font, characters.join(QString())))
        return QString();
    QString undrawn;
    for (const QString &character : characters) {
        if (!drawn(font, character))
            undrawn += character;
    }
    return undrawn;
}

QStringList familiesDrawing(const QFont &font, const QString &text)
{
    const QString undrawn = undrawnCharacters(font, text);
    if (undrawn.isEmpty())
        return {};
    QStringList candidates = QFontDatabase().families();
    candidates.removeAll(preferredFamily);
    candidates.prepend(preferredFamily);
    for (const QString &family : candidates) {
        QFont tried = font;
        tried.setFamilies({family, font.family()});
        if (undrawnCharacters(tried, text).isEmpty())
            return tried.families();
    }
    return {};
}
