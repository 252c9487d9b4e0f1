/*
 * Loads libcurl at run time, resolves the functions of the table and initialises the library.
 * get() and error() both read the one result that loaded() keeps, so whichever is called first
 * does the work, and a failure is kept as well and not tried again.
 */
#include "curllibrary.h"

#include "config.h"

#include <QLibrary>

namespace {
// Function is deduced from the pointer passed in, so the cast takes its signature from that
// declaration, which has to match curl.h.
template <typename Function>
bool resolve(QLibrary &file, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(file.resolve(name));
    return function != nullptr;
}
}

// Kept for the life of the process: the library is never unloaded.
const CurlLibrary::Loaded &CurlLibrary::loaded()
{
    static const Loaded once = []() -> Loaded {
        // Destroying a QLibrary does not unload the file, so the resolved pointers stay valid
        // after this local is gone.
        QLibrary file(QString::fromLatin1(Config::curlLibrary));
        if (!file.load())
            return {nullptr, file.errorString()};
        auto *curl = new CurlLibrary;
        CURLcode (*global_init)(long) = nullptr;
        // The chain stops at the first missing name and leaves the later members unset, which is
        // why an incomplete table is deleted, not returned.
        const bool all = resolve(file, "curl_global_init", global_init)
            && resolve(file, "curl_easy_init", curl->easy_init) && resolve(file, "curl_easy_cleanup", curl->easy_cleanup)
            && resolve(file, "curl_easy_setopt", curl->easy_setopt) && resolve(file, "curl_easy_getinfo", curl->easy_getinfo)
            && resolve(file, "curl_easy_strerror", curl->easy_strerror) && resolve(file, "curl_multi_init", curl->multi_init)
            && resolve(file, "curl_multi_cleanup", curl->multi_cleanup)
            && resolve(file, "curl_multi_setopt", curl->multi_setopt)
            && resolve(file, "curl_multi_add_handle", curl->multi_add_handle)
            && resolve(file, "curl_multi_remove_handle", curl->multi_remove_handle)
            && resolve(file, "curl_multi_assign", curl->multi_assign)
            && resolve(file, "curl_multi_socket_action", curl->multi_socket_action)
            && resolve(file, "curl_multi_info_read", curl->multi_info_read);
        if (!all) {
            delete curl;
            return {nullptr, QStringLiteral("%1 lacks a function the panel calls").arg(file.fileName())};
        }
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            delete curl;
            return {nullptr, QStringLiteral("%1 could not be initialised").arg(file.fileName())};
        }
        return {curl, QString()};
    }();
    return once;
}

const CurlLibrary *CurlLibrary::get()
{
    return loaded().library;
}

QString CurlLibrary::error()
{
    return loaded().error;
}
