# Writes the firmware's Intel HEX file into a C++ source, for the programs that flash it.
#   cmake -DHEX=FILE -DOUTPUT=FILE.cpp -P embed-hex.cmake
file(READ ${HEX} text)
# avr-objcopy ends its lines with CR LF; in a raw string literal the compiler would make them LF.
string(REPLACE "\r" "" text "${text}")
file(WRITE ${OUTPUT}
     "// Generated from ${HEX} by firmware/embed-hex.cmake.\n"
     "#include \"platform/boards/led_firmware.hpp\"\n\n"
     "namespace pelimora::boards {\n\n"
     "std::string_view led_firmware_hex() {\n"
     "  return R\"hex(${text})hex\";\n"
     "}\n\n"
     "}  // namespace pelimora::boards\n")
