#pragma once
// A TCP listener on 127.0.0.1 standing in for a printer that misbehaves: one that accepts the
// connection and never answers, or one that closes each connection at once.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace pelimora::testing {

class LoopbackListener {
 public:
  enum class Manner { Silent, ClosesAtOnce };

  explicit LoopbackListener(Manner manner) : manner_(manner) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::pipe2(stop_.data(), O_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackListener() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
    thread_.join();
    for (const int fd : accepted_) ::close(fd);
    for (const int fd : {fd_, stop_[0], stop_[1]}) ::close(fd);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::string ipp_uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }

 private:
  // Accepts until stopped; a silent listener keeps every connection open and reads nothing.
  void serve() {
    for (;;) {
      std::array<pollfd, 2> ready{{{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}}};
      if (::poll(ready.data(), ready.size(), -1) < 0 || ready[1].revents != 0) return;
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      if (manner_ == Manner::ClosesAtOnce) {
        ::close(connection);
      } else {
        accepted_.push_back(connection);
      }
    }
  }

  Manner manner_;
  int fd_ = -1;
  int port_ = 0;
  std::array<int, 2> stop_{-1, -1};
  std::vector<int> accepted_;
  std::thread thread_;
};

}  // namespace pelimora::testing
