#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A recover --report file as lines: "path|result|output" for each file, then
// "interrupted SIGNAL" and "failure TEXT" when the report has them. Empty when the file
// is no strict UTF-8 JSON.
std::vector<std::string> ReportFiles(const std::filesystem::path& report);
