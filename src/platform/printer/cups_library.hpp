#pragma once
// libcups, loaded when a print job first needs it. With the libraries it pulls in (GnuTLS,
// Kerberos, Avahi, D-Bus) it takes more memory than all the rest of the program, and most runs
// never print.

#include <cups/cups.h>

namespace pelimora::printer {

class CupsLibrary {
 public:
  // Throws PrinterError when libcups cannot be loaded.
  CupsLibrary();
  ~CupsLibrary();
  CupsLibrary(const CupsLibrary&) = delete;
  CupsLibrary& operator=(const CupsLibrary&) = delete;

  decltype(&::cupsGetNamedDest) get_named_dest = nullptr;
  decltype(&::cupsGetDestWithURI) get_dest_with_uri = nullptr;
  decltype(&::cupsFreeDests) free_dests = nullptr;
  decltype(&::cupsConnectDest) connect_dest = nullptr;
  decltype(&::cupsCopyDestInfo) copy_dest_info = nullptr;
  decltype(&::cupsFreeDestInfo) free_dest_info = nullptr;
  decltype(&::cupsCreateDestJob) create_dest_job = nullptr;
  decltype(&::cupsStartDestDocument) start_dest_document = nullptr;
  decltype(&::cupsWriteRequestData) write_request_data = nullptr;
  decltype(&::cupsFinishDestDocument) finish_dest_document = nullptr;
  decltype(&::cupsLastError) last_error = nullptr;
  decltype(&::cupsLastErrorString) last_error_string = nullptr;
  decltype(&::httpClose) http_close = nullptr;
  decltype(&::httpError) http_error = nullptr;
  decltype(&::httpSetTimeout) http_set_timeout = nullptr;

 private:
  void* handle_;
};

}  // namespace pelimora::printer
