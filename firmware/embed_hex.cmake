# Writes the Intel HEX file HEX into the C++ source SOURCE as the text that
# pelimora::firmware::led_firmware_hex() returns (led_firmware_hex.hpp).
file(READ ${HEX} text)
file(WRITE ${SOURCE} "#include \"led_firmware_hex.hpp\"

std::string_view pelimora::firmware::led_firmware_hex() {
  return R\"hex(${text})hex\";
}
")
