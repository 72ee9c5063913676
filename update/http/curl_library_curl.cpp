// See curl_library_curl.h.
#include "update/http/curl_library_curl.h"

#include <dlfcn.h>

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update {
namespace {

// The versioned name is what a runtime install provides; a bare libcurl.so usually comes only with
// the development files.
constexpr char kLibraryName[] = "libcurl.so.4";

// Function is deduced from the field passed in, so the cast always fits the field; the compiler
// cannot notice a name paired with the wrong field.
template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (function == nullptr) throw ENetHTTPClientException(kNoSessionHandle);
}

CurlLibrary Load() {
  // Never closed: curl and its TLS library keep state, and exit handlers, for the life of the
  // process.
  void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW binds every function symbol during dlopen, so an unresolvable one ends here as a null
  // handle, not in a later call.
  if (library == nullptr) throw ENetHTTPClientException(kNoSessionHandle);
  // Starts with all pointers null: a field added to CurlLibrary without its own Resolve line stays
  // null, and no exception tells of it.
  CurlLibrary curl{};
  Resolve(library, "curl_global_init", curl.global_init);
  Resolve(library, "curl_version_info", curl.version_info);
  Resolve(library, "curl_getdate", curl.getdate);
  Resolve(library, "curl_free", curl.free);
  Resolve(library, "curl_easy_init", curl.easy_init);
  Resolve(library, "curl_easy_cleanup", curl.easy_cleanup);
  Resolve(library, "curl_easy_setopt", curl.easy_setopt);
  Resolve(library, "curl_easy_getinfo", curl.easy_getinfo);
  Resolve(library, "curl_easy_strerror", curl.easy_strerror);
  Resolve(library, "curl_multi_init", curl.multi_init);
  Resolve(library, "curl_multi_cleanup", curl.multi_cleanup);
  Resolve(library, "curl_multi_add_handle", curl.multi_add_handle);
  Resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle);
  Resolve(library, "curl_multi_perform", curl.multi_perform);
  Resolve(library, "curl_multi_poll", curl.multi_poll);
  Resolve(library, "curl_multi_info_read", curl.multi_info_read);
  Resolve(library, "curl_slist_append", curl.slist_append);
  Resolve(library, "curl_slist_free_all", curl.slist_free_all);
  Resolve(library, "curl_url", curl.url);
  Resolve(library, "curl_url_cleanup", curl.url_cleanup);
  Resolve(library, "curl_url_set", curl.url_set);
  Resolve(library, "curl_url_get", curl.url_get);
  return curl;
}

}  // namespace

const CurlLibrary& Curl() {
  // Concurrent first callers wait for one Load; if it throws, the static stays uninitialized,
  // which is why a later call runs Load again.
  static const CurlLibrary library = Load();
  return library;
}

}  // namespace update
