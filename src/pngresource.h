#pragma once

#include <QPixmap>
#include <QString>

namespace PngResource {

// The PNG picture at path, read as PNG and as nothing else; a null pixmap when it is none.
// Left to guess the format, even with a format or a ".png" suffix given, Qt first loads every
// image plugin it has (and the libraries behind them) to ask each whether it can read it.
QPixmap read(const QString &path);

} // namespace PngResource
