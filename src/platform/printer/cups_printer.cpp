#include "platform/printer/cups_printer.hpp"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "platform/printer/cups_library.hpp"
#include "platform/shared/printer_text.hpp"

namespace pelimora::printer {
namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kBusyAttempts = 60;
constexpr auto kBusyRetryDelay = std::chrono::milliseconds(500);

bool is_uri(const std::string& destination) {
  return destination.starts_with("ipp://") || destination.starts_with("ipps://");
}

// A connection to the destination, ready for its requests; closed and freed with it.
class Session {
 public:
  Session(const CupsLibrary& cups, const std::string& destination, const std::string& name)
      : cups_(cups) {
    dest_ = is_uri(destination)
                ? cups.get_dest_with_uri(nullptr, destination.c_str())
                : cups.get_named_dest(CUPS_HTTP_DEFAULT,
                                      destination.empty() ? nullptr : destination.c_str(), nullptr);
    if (dest_ == nullptr) {
      throw PrinterError(destination.empty() ? "no default print destination"
                                             : "no print destination " + name);
    }
    char resource[1024];
    // A URI names the printer itself: talk to it, not to a local print server.
    const unsigned flags = is_uri(destination) ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE;
    http_ = cups.connect_dest(dest_, flags, kConnectTimeoutMs, nullptr, resource, sizeof resource,
                              nullptr, nullptr);
    if (http_ != nullptr) info_ = cups.copy_dest_info(http_, dest_);
    if (info_ == nullptr) {
      const std::string reason = cups.last_error_string();
      close();
      throw PrinterError("cannot reach the printer " + name + ": " + reason);
    }
  }
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the text as one job.
  void send_job(const std::string& name, const std::string& text) {
    int job_id = 0;
    // A printer without a queue refuses a job while it prints the one before: wait for it.
    for (int attempt = 1;; ++attempt) {
      const ipp_status_t status =
          cups_.create_dest_job(http_, dest_, info_, &job_id, "pelimora", 0, nullptr);
      if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) break;
      if (status != IPP_STATUS_ERROR_BUSY || attempt == kBusyAttempts) {
        throw PrinterError("the printer " + name +
                           " refused the job: " + cups_.last_error_string());
      }
      std::this_thread::sleep_for(kBusyRetryDelay);
    }
    if (cups_.start_dest_document(http_, dest_, info_, job_id, "echo", CUPS_FORMAT_TEXT, 0, nullptr,
                                  1) != HTTP_STATUS_CONTINUE ||
        cups_.write_request_data(http_, text.data(), text.size()) != HTTP_STATUS_CONTINUE ||
        cups_.finish_dest_document(http_, dest_, info_) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      throw PrinterError("printing on " + name + " failed: " + cups_.last_error_string());
    }
  }

 private:
  void close() {
    if (info_ != nullptr) cups_.free_dest_info(info_);
    if (http_ != nullptr) cups_.http_close(http_);
    if (dest_ != nullptr) cups_.free_dests(1, dest_);
    info_ = nullptr;
    http_ = nullptr;
    dest_ = nullptr;
  }

  const CupsLibrary& cups_;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
};

}  // namespace

CupsPrinter::CupsPrinter(std::string destination) : destination_(std::move(destination)) {}

CupsPrinter::~CupsPrinter() {
  if (!job_open_) return;
  try {
    end_job();
  } catch (const PrinterError&) {
  }
}

const CupsLibrary& CupsPrinter::library() {
  if (!library_) library_ = std::make_unique<CupsLibrary>();
  return *library_;
}

void CupsPrinter::begin_job() {
  Session(library(), destination_, description());
  job_open_ = true;
  text_.clear();
}

void CupsPrinter::write(std::uint8_t byte) {
  if (job_open_) shared::append_printer_text(byte, text_);
}

void CupsPrinter::end_job() {
  if (!job_open_) return;
  job_open_ = false;
  if (text_.empty()) return;
  const std::string text = std::exchange(text_, {});
  Session(library(), destination_, description()).send_job(description(), text);
}

std::string CupsPrinter::description() const {
  return destination_.empty() ? "(the default)" : destination_;
}

}  // namespace pelimora::printer
