#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// A workbook as an independent reader (openpyxl) sees it.
struct ReadSheet {
  std::string name;
  nlohmann::json rows;  // rows of cells: number, null or string
};

// Reads every worksheet of `path`; throws when the reader cannot open it.
inline std::vector<ReadSheet> read_xlsx(const std::string& path) {
  const std::string command = "/usr/bin/python3 '" ZAMREL_READ_XLSX "' '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run the reader");
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) throw std::runtime_error("reader failed on " + path + ": " + out);
  std::vector<ReadSheet> sheets;
  for (const auto& sheet : nlohmann::json::parse(out)) sheets.push_back({sheet["name"], sheet["rows"]});
  return sheets;
}
