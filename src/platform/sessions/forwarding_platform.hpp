#pragma once
// A platform that passes everything to another one: the base of platforms that change only the
// clock and the keys the program gets (a recorded session, its replay).

#include "console/platform.hpp"

namespace pelimora::sessions {

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  bool console_redirected() override {
    other_call();
    return inner_.console_redirected();
  }
  void show(const ScreenView& view) override {
    other_call();
    inner_.show(view);
  }
  void bell() override {
    other_call();
    inner_.bell();
  }
  void transcript_glyph(std::uint8_t code) override {
    other_call();
    inner_.transcript_glyph(code);
  }
  void transcript_line_break() override {
    other_call();
    inner_.transcript_line_break();
  }
  void write_port(std::uint16_t port, std::uint8_t value) override {
    other_call();
    inner_.write_port(port, value);
  }
  void printer_begin() override {
    other_call();
    inner_.printer_begin();
  }
  void printer_write(std::uint8_t byte) override {
    other_call();
    inner_.printer_write(byte);
  }
  void printer_end() override {
    other_call();
    inner_.printer_end();
  }

 protected:
  Platform& inner() { return inner_; }
  // Before each of the calls above: none of them is a look at the keyboard or at the clock.
  virtual void other_call() {}

 private:
  Platform& inner_;
};

}  // namespace pelimora::sessions
