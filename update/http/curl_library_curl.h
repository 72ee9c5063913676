// libcurl, loaded the first time the engine needs it (an address read, an exchange, a cookie date)
// rather than by the program loader at start: binding libcurl and its chain of libraries (TLS,
// Kerberos, LDAP, SSH, ...) was a fifth of the work before the window's first paint.
#pragma once

#include <curl/curl.h>

namespace update {

// The libcurl functions the engine calls, as the loaded library defines them.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_getdate) getdate;
  decltype(&::curl_free) free;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
};

// Loads libcurl once (its ABI 4, the one the engine is compiled against) and resolves every
// function. Throws ENetHTTPClientException kNoSessionHandle when the library or one of its
// functions cannot be had; the next call tries again.
const CurlLibrary& Curl();

}  // namespace update
