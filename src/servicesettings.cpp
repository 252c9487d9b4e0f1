/*
 * Checks and normalises the settings that say which weather service to ask and how. Hosts and
 * sources are chosen in the order environment, file, built-in default, but the two treat an empty
 * environment value differently. Extra query text is cleaned item by item, and the last two
 * functions keep a file's permissions to its owner. The functions share no state and can be called
 * in any order.
 */
#include "servicesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>

#include <cstring>

namespace {
constexpr int maxHostLength = 253;
constexpr int maxLabelLength = 63;
constexpr QFileDevice::Permissions sharedBits = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Empty labels are refused, so "a..b" and a name with a trailing dot both fail in isPlainHost.
bool isLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > maxLabelLength || label.startsWith(QLatin1Char('-'))
        || label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-'))))
            return false;
    return true;
}

bool isPort(const QString &text)
{
    // Five digits at most also keep the number well within an int, so toInt can't overflow.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a query may hold as it is: the unreserved characters, the sub-delimiters and ":@/?".
bool keptAsIs(char c)
{
    // strchr also finds the terminating zero of its string, so without the test for 0 a null byte
    // would pass as allowed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("-._~!$'()*+,;=:@/?", c) != nullptr);
}

QString encodeItem(const QString &item)
{
    const QByteArray bytes = item.toUtf8();
    QByteArray encoded;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // An escape such as %20 is kept, so text already encoded isn't encoded twice; the lone
        // sign in "100%" becomes %25.
        const bool alreadyEncoded = c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2));
        // Works on UTF-8 bytes, so "é" becomes %C3%A9. The uchar cast keeps bytes above 127 from
        // turning negative, and the padding gives small values two digits.
        if (keptAsIs(c) || alreadyEncoded)
            encoded += c;
        else
            encoded += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(encoded);
}
}

namespace ServiceSettings {

bool isPlainHost(const QString &text)
{
    QString name = text;
    QString port;
    // Brackets mark an IPv6 address: "[::1]:8080" splits into "::1" and the port 8080, while
    // "[::1]:" fails on its empty port.
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        if (!rest.isEmpty() && !isPort(rest.mid(1)))
            return false;
        QHostAddress address;
        return address.setAddress(text.mid(1, close - 1)) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // An IPv6 address without brackets fails here, as what follows its first colon is no port:
    // "::1" leaves ":1".
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        name = text.left(colon);
        port = text.mid(colon + 1);
        if (!isPort(port))
            return false;
    }
    if (name.isEmpty() || name.size() > maxHostLength)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString &label : labels)
        if (!isLabel(label))
            return false;
    return true;
}

QString chooseHost(const std::optional<QString> &environment, const QString &fromFile, const QString &compiledIn)
{
    // A variable set to an empty text still wins, giving an empty host instead of falling through
    // to the file.
    if (environment)
        return *environment;
    if (!fromFile.isEmpty())
        return fromFile;
    return compiledIn;
}

std::optional<Source> parseSource(const QString &text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("open-meteo"))
        return Source::OpenMeteo;
    if (name == QLatin1String("v6"))
        return Source::V6;
    if (name == QLatin1String("none"))
        return Source::None;
    return std::nullopt;
}

std::optional<Source> chooseSource(const std::optional<QString> &environment, const QString &fromFile,
                                   bool v6HostSet)
{
    // Unlike in chooseHost, a blank value counts as unset. A name that isn't known gives nullopt
    // and doesn't fall back to the file or the default.
    if (environment && !environment->trimmed().isEmpty())
        return parseSource(*environment);
    if (!fromFile.trimmed().isEmpty())
        return parseSource(fromFile);
    return v6HostSet ? Source::V6 : Source::OpenMeteo;
}

QString encodeQuery(const QString &written)
{
    QString text = written.trimmed();
    if (text.startsWith(QLatin1Char('?')))
        text.remove(0, 1);
    QStringList items;
    // Empty items vanish: "?a=1&&b=x y" becomes "a=1&b=x%20y".
    for (const QString &item : text.split(QLatin1Char('&'))) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(encodeItem(trimmed));
    }
    return items.join(QLatin1Char('&'));
}

bool isPrivate(const QString &path)
{
    return !(QFileInfo(path).permissions() & sharedBits);
}

bool makePrivate(const QString &path)
{
    if (isPrivate(path))
        return true;
    // The permissions are read again after the change, so success means the shared bits are really
    // gone. The owner's execute bit goes too, though a file already private keeps its mode.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner) && isPrivate(path);
}

} // namespace ServiceSettings
