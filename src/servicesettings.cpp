#include "servicesettings.h"

#include "config.h"
#include "settingsfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>

#include <cstring>

namespace {
// The v6 host compiled in (a definition of this file alone), the last fallback.
constexpr char weatherHostDefault[] = QUORVELDESK_WEATHER_HOST;
const QString sourceKey = QStringLiteral("weather/Source");
// The v6 service: a host with an optional port, and query items that it wants beside the
// panel's own (a key, say).
const QString hostKey = QStringLiteral("weather/Host");
const QString queryKey = QStringLiteral("weather/Query");
const QString forecastHostKey = QStringLiteral("weather/ForecastHost");
const QString airQualityHostKey = QStringLiteral("weather/AirQualityHost");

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
        const bool alreadyEncoded = c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2));
        if (keptAsIs(c) || alreadyEncoded)
            encoded += c;
        else
            encoded += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(encoded);
}

// The variable's value, set or not: set but empty is a value too (none, for a host).
std::optional<QString> environmentValue(const char *variable)
{
    if (!qEnvironmentVariableIsSet(variable))
        return std::nullopt;
    return qEnvironmentVariable(variable);
}

// A host by the rules of chooseHost, as written.
QString chosenHost(const char *variable, const SettingsFile &settings, const QString &key, const QString &compiledIn)
{
    return ServiceSettings::chooseHost(environmentValue(variable), settings.text(key).trimmed(), compiledIn);
}

// Anything more than a host and a port would change where the request goes: a path, a user
// or a second scheme in front of the panel's own. Such a host is none.
QString plainOrNone(const QString &host)
{
    return ServiceSettings::isPlainHost(host) ? host : QString();
}

QString variableOrKey(const char *variable, const QString &key)
{
    return QLatin1String(variable) + QStringLiteral(" or ") + key;
}

// Why nothing, or less than the source could give, will be asked; nothing where all is well.
void noteWhatIsAsked(ServiceSettings::Choice &choice, const QString &v6Host, const QString &forecastHost,
                     const QString &airQualityHost)
{
    using ServiceSettings::Source;
    const auto note = [&choice](bool mistaken, const QString &text) {
        choice.note = text;
        choice.mistaken = mistaken;
    };
    if (!choice.source) {
        note(true, QStringLiteral("the weather source is none of open-meteo, v6 and none: ")
                       + variableOrKey(Config::weatherSourceVariable, sourceKey) + QStringLiteral(" - the weather is not asked for"));
    } else if (*choice.source == Source::None) {
        note(false, QStringLiteral("the weather is not asked for: the weather source is none"));
    } else if (*choice.source == Source::V6) {
        if (v6Host.isEmpty())
            note(false, QStringLiteral("the weather service host is not set: ") + variableOrKey(Config::weatherHostVariable, hostKey));
        else if (choice.host.isEmpty())
            note(true, QStringLiteral("the weather service host is no host name with an optional port; the weather is not asked for"));
    } else if (forecastHost.isEmpty()) {
        note(false, QStringLiteral("the forecast host is not set: ") + variableOrKey(Config::forecastHostVariable, forecastHostKey)
                        + QStringLiteral(" - the weather is not asked for"));
    } else if (choice.forecastHost.isEmpty()) {
        // The air alone makes nothing to show: it is not asked for either.
        note(true, QStringLiteral("the forecast host is no host name with an optional port: ")
                       + variableOrKey(Config::forecastHostVariable, forecastHostKey) + QStringLiteral(" - the weather is not asked for"));
    } else if (!airQualityHost.isEmpty() && choice.airQualityHost.isEmpty()) {
        note(true, QStringLiteral("the air-quality host is no host name with an optional port: ")
                       + variableOrKey(Config::airQualityHostVariable, airQualityHostKey)
                       + QStringLiteral(" - the weather is shown without the air quality"));
    }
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

Choice read(const SettingsFile &settings)
{
    const QString v6Host = chosenHost(Config::weatherHostVariable, settings, hostKey, QString::fromUtf8(weatherHostDefault));
    const QString forecastHost = chosenHost(Config::forecastHostVariable, settings, forecastHostKey,
                                            QString::fromLatin1(Config::forecastHostDefault));
    const QString airQualityHost = chosenHost(Config::airQualityHostVariable, settings, airQualityHostKey,
                                              QString::fromLatin1(Config::airQualityHostDefault));
    Choice choice;
    choice.source = chooseSource(environmentValue(Config::weatherSourceVariable), settings.text(sourceKey).trimmed(),
                                 !v6Host.isEmpty());
    choice.host = plainOrNone(v6Host);
    choice.query = encodeQuery(settings.text(queryKey));
    choice.forecastHost = plainOrNone(forecastHost);
    choice.airQualityHost = plainOrNone(airQualityHost);
    noteWhatIsAsked(choice, v6Host, forecastHost, airQualityHost);
    return choice;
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

void keepPrivate(const SettingsFile &settings)
{
    if (settings.value(queryKey).toStringList().join(QString()).trimmed().isEmpty())
        return;
    if (!makePrivate(settings.fileName()))
        qWarning() << "the settings file holds the service's query items and others may read it:"
                   << settings.fileName();
}

} // namespace ServiceSettings
