#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl, loaded when the weather is first asked for rather than linked: its thirty-odd
// libraries (OpenSSL, HTTP/2, LDAP, Kerberos ...) would add some 6 MB and milliseconds to every
// start, before the panel's first paint. Only the calls the transport makes, named as in
// curl.h without the "curl_" prefix.
class CurlLibrary
{
public:
    // The library, loaded and initialised on the first call (from any thread, once); nullptr
    // where it cannot be, with the reason in error().
    static const CurlLibrary *get();
    static QString error();

    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *);
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    const char *(*easy_strerror)(CURLcode);
    CURLM *(*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM *);
    CURLMcode (*multi_setopt)(CURLM *, CURLMoption, ...);
    CURLMcode (*multi_add_handle)(CURLM *, CURL *);
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *);
    CURLMcode (*multi_assign)(CURLM *, curl_socket_t, void *);
    CURLMcode (*multi_socket_action)(CURLM *, curl_socket_t, int, int *);
    CURLMsg *(*multi_info_read)(CURLM *, int *);

private:
    struct Loaded {
        const CurlLibrary *library = nullptr;
        QString error;
    };
    static const Loaded &loaded();
    CurlLibrary() = default;
};
