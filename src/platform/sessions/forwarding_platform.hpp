#pragma once
// A platform that passes everything to another one: the base of platforms that change only the
// clock and the keys the program gets (a recorded session, its replay).

#include "console/platform.hpp"

namespace pelimora::sessions {

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  bool console_redirected() override { return inner_.console_redirected(); }
  void show(const ScreenView& view) override { inner_.show(view); }
  void bell() override { inner_.bell(); }
  void transcript_glyph(std::uint8_t code) override { inner_.transcript_glyph(code); }
  void transcript_line_break() override { inner_.transcript_line_break(); }
  void write_port(std::uint16_t port, std::uint8_t value) override {
    inner_.write_port(port, value);
  }
  void printer_begin() override { inner_.printer_begin(); }
  void printer_write(std::uint8_t byte) override { inner_.printer_write(byte); }
  void printer_end() override { inner_.printer_end(); }

 protected:
  Platform& inner() { return inner_; }

 private:
  Platform& inner_;
};

}  // namespace pelimora::sessions
