#include "platform/printer/cups_printer.hpp"

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "platform/printer/printer_text.hpp"

namespace pelimora::printer {
namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kBusyAttempts = 60;
constexpr auto kBusyRetryDelay = std::chrono::milliseconds(500);

struct DestFree {
  void operator()(cups_dest_t* dest) const { ::cupsFreeDests(1, dest); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { ::cupsFreeDestInfo(info); }
};
struct HttpClose {
  void operator()(http_t* http) const { ::httpClose(http); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;
using Http = std::unique_ptr<http_t, HttpClose>;

bool is_uri(const std::string& destination) {
  return destination.starts_with("ipp://") || destination.starts_with("ipps://");
}

std::string last_error() {
  return ::cupsLastErrorString();
}

// A connection to the destination, ready for its requests.
struct Session {
  Dest dest;
  Http http;
  Info info;
};

Session connect(const std::string& destination, const std::string& name) {
  Session session;
  session.dest.reset(is_uri(destination)
                         ? ::cupsGetDestWithURI(nullptr, destination.c_str())
                         : ::cupsGetNamedDest(CUPS_HTTP_DEFAULT,
                                              destination.empty() ? nullptr : destination.c_str(),
                                              nullptr));
  if (!session.dest) throw PrinterError("no print destination " + name);
  char resource[1024];
  // A URI names the printer itself: talk to it, not to a local print server.
  const unsigned flags = is_uri(destination) ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE;
  session.http.reset(::cupsConnectDest(session.dest.get(), flags, kConnectTimeoutMs, nullptr,
                                       resource, sizeof resource, nullptr, nullptr));
  if (!session.http) throw PrinterError("cannot reach the printer " + name + ": " + last_error());
  session.info.reset(::cupsCopyDestInfo(session.http.get(), session.dest.get()));
  if (!session.info) {
    throw PrinterError("cannot reach the printer " + name + ": " + last_error());
  }
  return session;
}

void send_job(const std::string& destination, const std::string& name, const std::string& text) {
  Session session = connect(destination, name);
  int job_id = 0;
  // A printer without a queue refuses a job while it prints the one before: wait for it.
  for (int attempt = 1;; ++attempt) {
    const ipp_status_t status =
        ::cupsCreateDestJob(session.http.get(), session.dest.get(), session.info.get(), &job_id,
                            "pelimora", 0, nullptr);
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) break;
    if (status != IPP_STATUS_ERROR_BUSY || attempt == kBusyAttempts) {
      throw PrinterError("the printer " + name + " refused the job: " + last_error());
    }
    std::this_thread::sleep_for(kBusyRetryDelay);
  }
  if (::cupsStartDestDocument(session.http.get(), session.dest.get(), session.info.get(), job_id,
                              "echo", CUPS_FORMAT_TEXT, 0, nullptr, 1) != HTTP_STATUS_CONTINUE ||
      ::cupsWriteRequestData(session.http.get(), text.data(), text.size()) !=
          HTTP_STATUS_CONTINUE ||
      ::cupsFinishDestDocument(session.http.get(), session.dest.get(), session.info.get()) >
          IPP_STATUS_OK_EVENTS_COMPLETE) {
    throw PrinterError("printing on " + name + " failed: " + last_error());
  }
}

}  // namespace

CupsPrinter::CupsPrinter(std::string destination) : destination_(std::move(destination)) {}

CupsPrinter::~CupsPrinter() {
  if (!job_open_) return;
  try {
    end_job();
  } catch (const PrinterError&) {
  }
}

void CupsPrinter::begin_job() {
  connect(destination_, description());
  job_open_ = true;
  text_.clear();
}

void CupsPrinter::write(std::uint8_t byte) {
  if (job_open_) append_printer_text(byte, text_);
}

void CupsPrinter::end_job() {
  if (!job_open_) return;
  job_open_ = false;
  if (!text_.empty()) send_job(destination_, description(), std::exchange(text_, {}));
}

std::string CupsPrinter::description() const {
  return destination_.empty() ? "(the default)" : destination_;
}

}  // namespace pelimora::printer
