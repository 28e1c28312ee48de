#include "platform/DriveArgument.h"

#include "platform/DriveLetter.h"

namespace {
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
}  // namespace

std::optional<DriveArgument> ParseDriveArgument(const std::string& text, std::vector<std::string>& errors) {
  DriveArgument argument{text, 0, text};
  if (text.size() >= 2 && text[1] == '=') {
    const auto index = DriveLetterIndex(text[0]);
    if (!index) {
      errors.push_back(Quoted(text) + ": " + Quoted(text.substr(0, 1)) +
                       " is not a drive letter (A to Z)");
      return std::nullopt;
    }
    argument.letter = *DriveLetterAt(*index);
    argument.path = text.substr(2);
    if (argument.path.empty()) {
      errors.push_back(Quoted(text) + ": no path after the drive letter");
      return std::nullopt;
    }
  }
  return argument;
}
