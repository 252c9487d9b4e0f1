#pragma once

// Where the panel meets what lies outside its own process: the files it reads and writes, the
// environment variables it heeds and the weather services' default hosts. Kept together so
// that a reader sees them all at once; the readers take their paths as arguments, so that
// tests can point them at fixtures.
namespace Config {

constexpr char netDevPath[] = "/proc/net/dev";
constexpr char sysfsRoot[] = "/sys";
// Below the sysfs root: the first thermal zone, which is the CPU's wherever it can be read,
// and the two classes searched for the CPU's sensor when it cannot.
constexpr char thermalZone0[] = "/class/thermal/thermal_zone0/temp";
constexpr char thermalClass[] = "/class/thermal";
constexpr char hwmonClass[] = "/class/hwmon";
constexpr char cityListPath[] = ":/json/city";

// Below the home directory.
constexpr char configDirParent[] = "/.config/";
constexpr char configDirName[] = "quorvelDesk";
constexpr char settingsFile[] = "/.config/quorvelDesk/setting.ini";

// The v6 weather service's host: the variable of that name overrides the settings file's
// Host, which overrides the host compiled in (QUORVELDESK_WEATHER_HOST at build time, which
// servicesettings.cpp alone sees). Like every variable here, read once at start.
constexpr char weatherHostVariable[] = "QUORVELDESK_WEATHER_HOST";
// Which weather service the panel asks (open-meteo, v6 or none), and the two hosts of the
// keyless one, with their defaults; each variable overrides the settings file, as the host's
// does.
constexpr char weatherSourceVariable[] = "QUORVELDESK_WEATHER_SOURCE";
constexpr char forecastHostVariable[] = "QUORVELDESK_FORECAST_HOST";
constexpr char airQualityHostVariable[] = "QUORVELDESK_AIR_QUALITY_HOST";
constexpr char forecastHostDefault[] = "api.open-meteo.com";
constexpr char airQualityHostDefault[] = "air-quality-api.open-meteo.com";

// The weather's transport, loaded with the first request rather than at start, and the
// system's trusted certificates that it checks every server against (hashed, as
// update-ca-certificates and openssl rehash leave them).
constexpr char curlLibrary[] = "libcurl.so.4";
constexpr char trustedCertificatesDir[] = "/etc/ssl/certs";

} // namespace Config
