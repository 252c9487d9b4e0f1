#pragma once

#include <QString>

// The resource path of the picture for a weather code of the service's answer: the code's
// own picture for one of the nine known codes (whole and case-sensitive), else the error one.
QString weatherPicturePath(const QString &code);
