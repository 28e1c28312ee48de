#pragma once

#include <optional>
#include <string>
#include <vector>

// One drive argument of the programs: PATH, or L=PATH for a wanted letter.
struct DriveArgument {
  std::string text;  // as given, for messages
  char letter = 0;   // the wanted letter (upper case), 0 for none
  std::string path;
};

// Splits an argument into its wanted letter and path; nothing, with a readable line in
// errors, for a letter that is none or an empty path after "L=".
std::optional<DriveArgument> ParseDriveArgument(const std::string& text, std::vector<std::string>& errors);
