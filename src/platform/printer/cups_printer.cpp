#include "platform/printer/cups_printer.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/printer/cups_library.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::printer {
namespace {

using Clock = std::chrono::steady_clock;

// How often a blocked request looks at its deadline, after libcups's own first second.
constexpr double kTimeoutStepSeconds = 0.1;
constexpr auto kBusyRetryDelay = std::chrono::milliseconds(500);

bool is_uri(const std::string& destination) {
  return destination.starts_with("ipp://") || destination.starts_with("ipps://");
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? translation::fill(_("%s s"), {std::to_string(ms / 1000)})
                        : translation::fill(_("%s ms"), {std::to_string(ms)});
}

// A connection to the destination, ready for its requests, that gives up at its deadline;
// closed and freed with it.
class Session {
 public:
  Session(const CupsLibrary& cups, const std::string& destination, const std::string& name,
          std::chrono::milliseconds limit)
      : cups_(cups), name_(name), limit_(limit), deadline_(Clock::now() + limit) {
    dest_ = is_uri(destination)
                ? cups.get_dest_with_uri(nullptr, destination.c_str())
                : cups.get_named_dest(CUPS_HTTP_DEFAULT,
                                      destination.empty() ? nullptr : destination.c_str(), nullptr);
    if (dest_ == nullptr) {
      throw PrinterError(
          destination.empty()
              ? std::string(_("no default print destination (choose one with "
                              "lpoptions -d, or name one with --printer)"))
              : translation::fill(_("no print destination %s (lpstat -e lists them)"), {name}));
    }
    char resource[1024];
    // A URI names the printer itself: talk to it, not to a local print server.
    const unsigned flags = is_uri(destination) ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE;
    http_ = cups.connect_dest(dest_, flags, static_cast<int>(remaining().count()), nullptr,
                              resource, sizeof resource, nullptr, nullptr);
    if (http_ != nullptr) {
      cups.http_set_timeout(http_, kTimeoutStepSeconds, &Session::still_in_time, this);
      info_ = cups.copy_dest_info(http_, dest_);
    }
    if (info_ == nullptr) {
      const std::string why = reason();
      close();
      throw PrinterError(translation::fill(_("cannot reach the printer %s: %s"), {name, why}));
    }
  }
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the text as one job.
  void send_job(const std::string& text) {
    int job_id = 0;
    // A printer without a queue refuses a job while it prints the one before: wait for it,
    // within the time limit.
    for (;;) {
      const ipp_status_t status =
          cups_.create_dest_job(http_, dest_, info_, &job_id, "pelimora", 0, nullptr);
      if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) break;
      if (status != IPP_STATUS_ERROR_BUSY || remaining() < kBusyRetryDelay) {
        throw PrinterError(
            translation::fill(_("the printer %s refused the job: %s"), {name_, reason()}));
      }
      std::this_thread::sleep_for(kBusyRetryDelay);
    }
    if (cups_.start_dest_document(http_, dest_, info_, job_id, "echo", CUPS_FORMAT_TEXT, 0, nullptr,
                                  1) != HTTP_STATUS_CONTINUE ||
        cups_.write_request_data(http_, text.data(), text.size()) != HTTP_STATUS_CONTINUE ||
        cups_.finish_dest_document(http_, dest_, info_) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      throw PrinterError(translation::fill(_("printing on %s failed: %s"), {name_, reason()}));
    }
  }

 private:
  std::chrono::milliseconds remaining() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
  }

  // Called by libcups each time a request has waited kTimeoutStepSeconds: 0 gives it up.
  static int still_in_time(http_t*, void* session) {
    auto& self = *static_cast<Session*>(session);
    if (Clock::now() < self.deadline_) return 1;
    self.timed_out_ = true;
    return 0;
  }

  // Why the last request failed, in words; libcups may say "Success" of a connection that
  // closed without an answer, or of one it gave up.
  std::string reason() const {
    if (timed_out_ || remaining().count() == 0) {
      return translation::fill(_("no answer within %s; is it on and is this its address?"),
                               {seconds_text(limit_)});
    }
    const char* text = cups_.last_error_string();
    const bool says_something = cups_.last_error() > IPP_STATUS_OK_EVENTS_COMPLETE &&
                                text != nullptr && *text != '\0' &&
                                std::strcmp(text, "Success") != 0;
    if (says_something) return text;
    if (const int error = http_ != nullptr ? cups_.http_error(http_) : 0; error != 0) {
      if (error == EPIPE || error == ECONNRESET) {
        return translation::fill(_("it closed the connection without an answer (%s)"),
                                 {std::strerror(error)});
      }
      return std::strerror(error);
    }
    return _("the connection closed without an answer");
  }

  void close() {
    if (info_ != nullptr) cups_.free_dest_info(info_);
    if (http_ != nullptr) cups_.http_close(http_);
    if (dest_ != nullptr) cups_.free_dests(1, dest_);
    info_ = nullptr;
    http_ = nullptr;
    dest_ = nullptr;
  }

  const CupsLibrary& cups_;
  std::string name_;
  std::chrono::milliseconds limit_;
  Clock::time_point deadline_;
  bool timed_out_ = false;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
};

}  // namespace

CupsPrinter::CupsPrinter(std::string destination, std::chrono::milliseconds time_limit)
    : destination_(std::move(destination)), time_limit_(time_limit) {}

const CupsLibrary& CupsPrinter::library() {
  if (!library_) library_ = std::make_unique<CupsLibrary>();
  return *library_;
}

void CupsPrinter::check() {
  Session(library(), destination_, description(), time_limit_);
}

void CupsPrinter::print(const std::string& text) {
  Session(library(), destination_, description(), time_limit_).send_job(text);
}

std::string CupsPrinter::description() const {
  return destination_.empty() ? _("(the default)") : destination_;
}

}  // namespace pelimora::printer
