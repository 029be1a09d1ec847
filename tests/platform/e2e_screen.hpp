#pragma once
// Reading a captured screen: its rows, and the foreground colour of each character of a row
// captured with its SGR sequences.

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace pelimora::e2e {

inline std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// The index of the first row holding text, or -1.
inline int row_holding(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

// For each character of a captured row, the SGR parameters that set its foreground colour
// ("93", "38;5;196"; empty for the default).
inline std::vector<std::string> foregrounds(const std::string& row) {
  std::vector<std::string> colours;
  std::string current;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      const std::size_t end = row.find('m', i);
      std::istringstream parameters(row.substr(i + 2, end - i - 2));
      std::vector<std::string> list;
      for (std::string p; std::getline(parameters, p, ';');) list.push_back(p);
      for (std::size_t k = 0; k < list.size(); ++k) {
        const int value = list[k].empty() ? 0 : std::stoi(list[k]);
        if (value == 0 || value == 39) current.clear();
        if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) current = list[k];
        if (value == 38 || value == 48) {
          const std::size_t count = k + 1 < list.size() && list[k + 1] == "5" ? 2 : 4;
          if (value == 38) {
            current = list[k];
            for (std::size_t j = 1; j <= count && k + j < list.size(); ++j)
              current += ";" + list[k + j];
          }
          k += count;
        }
      }
      i = end + 1;
      continue;
    }
    // One entry per character, not per UTF-8 byte.
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) colours.push_back(current);
    ++i;
  }
  return colours;
}

}  // namespace pelimora::e2e
