/*
 * Loads libcups at run time and fills a table of function pointers, through which the printing
 * code makes its calls. The constructor either binds every name or throws PrinterError, so a
 * constructed object has no null entries.
 */
#include "platform/printer/cups_library.hpp"

#include <dlfcn.h>

#include <string>

#include "platform/printer/printer.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::printer {
namespace {

constexpr const char* kLibraryName = "libcups.so.2";

// The function of that name, typed as the header declares it.
template <typename Function>
void bind(void* handle, const char* name, Function& function) {
  // Looked up by name alone: nothing checks that the function matches the pointer's type, so each
  // name below must be that of the function its member is declared from.
  void* address = ::dlsym(handle, name);
  if (address == nullptr) {
    throw PrinterError(translation::fill(_("the printing library has no %s"), {name}));
  }
  function = reinterpret_cast<Function>(address);
}

}  // namespace

// RTLD_NODELETE: GnuTLS leaves handlers behind that must outlive dlclose.
CupsLibrary::CupsLibrary()
    : handle_(::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once and kept.
    const char* reason = ::dlerror();
    throw PrinterError(translation::fill(
        _("cannot load the printing library: %s; install Debian's libcups2 package"),
        {reason != nullptr ? reason : kLibraryName}));
  }
  // A constructor that throws does not run the destructor, so the handle is closed here when a
  // name is missing.
  try {
    bind(handle_, "cupsGetNamedDest", get_named_dest);
    bind(handle_, "cupsGetDestWithURI", get_dest_with_uri);
    bind(handle_, "cupsFreeDests", free_dests);
    bind(handle_, "cupsConnectDest", connect_dest);
    bind(handle_, "cupsCopyDestInfo", copy_dest_info);
    bind(handle_, "cupsFreeDestInfo", free_dest_info);
    bind(handle_, "cupsCreateDestJob", create_dest_job);
    bind(handle_, "cupsStartDestDocument", start_dest_document);
    bind(handle_, "cupsWriteRequestData", write_request_data);
    bind(handle_, "cupsFinishDestDocument", finish_dest_document);
    bind(handle_, "cupsLastError", last_error);
    bind(handle_, "cupsLastErrorString", last_error_string);
    bind(handle_, "httpClose", http_close);
    bind(handle_, "httpError", http_error);
    bind(handle_, "httpSetTimeout", http_set_timeout);
  } catch (const PrinterError&) {
    ::dlclose(handle_);
    // Passes on the same exception, which names the missing function.
    throw;
  }
}

CupsLibrary::~CupsLibrary() {
  ::dlclose(handle_);
}

}  // namespace pelimora::printer
