#pragma once

#include <QString>

#include <optional>

class SettingsFile;

// The weather service as the settings file and the environment name it: which source, its
// hosts and the extra query items it wants (a key, say). read() takes them in once, at start;
// the rest are plain functions, so that the choice and the text sent can be checked without
// a network.
namespace ServiceSettings {

// Whether text is a host name or an address with an optional ":port", and nothing else: no
// scheme, user, path, query or fragment. A bracketed IPv6 address counts.
bool isPlainHost(const QString &text);

// The host that decides: the environment's when the variable is set (even to nothing, which
// means no service), else the file's when it holds one, else the one compiled in. A mistaken
// value is not passed over for the next: that would ask a server the user did not choose.
QString chooseHost(const std::optional<QString> &environment, const QString &fromFile, const QString &compiledIn);

// The weather services the panel can ask: the keyless default, the service that speaks
// version=v6 (with a host of the user's), or none at all.
enum class Source { OpenMeteo, V6, None };

// The source named by text ("open-meteo", "v6", "none", in any case, blanks around ignored);
// nothing for any other text.
std::optional<Source> parseSource(const QString &text);

// The source that decides: the environment's when the variable holds a name, else the
// file's when it names one, else the v6 service where a host of it is set and the keyless one where none
// is. Nothing for a name that is no source, which asks no service rather than another one.
std::optional<Source> chooseSource(const std::optional<QString> &environment, const QString &fromFile,
                                   bool v6HostSet);

// What the panel asks, as one value: the source and what it needs of the settings. A host is
// a host name or address with an optional port, or empty for none (one chosen that is more
// than that counts as none too).
struct Choice {
    std::optional<Source> source; // nothing: a name that is no source
    QString host;                 // the v6 service's
    QString query;                // its extra query items, encoded for the request
    QString forecastHost;         // the keyless source's two services
    QString airQualityHost;
    // Why nothing, or less than the source could give, is asked; empty where all is. Never the
    // mistaken text itself, which may hold a user name or a password.
    QString note;
    bool mistaken = false; // the note is of a setting that cannot be right
};

// The choice of the environment and the file, each variable over its key, from the file as
// read at start, so that an edit counts from the next start.
Choice read(const SettingsFile &settings);

// The extra query items as they go on the wire: in the order written, empty items dropped,
// each character a query cannot carry as it is (a space, "#", Chinese, a "%" that starts no
// escape) percent-encoded in UTF-8, and what is already percent-encoded left as it is, so
// that nothing is encoded twice. Empty for none.
QString encodeQuery(const QString &written);

// Makes the file readable and writable by its owner alone where others had a share in it.
// False when that fails.
bool makePrivate(const QString &path);
bool isPrivate(const QString &path);
// A settings file that holds the service's query items (its key) is for its owner's eyes
// only: made private, or said on the debug output where that fails.
void keepPrivate(const SettingsFile &settings);

} // namespace ServiceSettings
