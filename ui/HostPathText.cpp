#include "ui/HostPathText.h"

#include "platform/DestinationPlaces.h"
#include "platform/DriveTable.h"
#include "platform/InstalledDriveTable.h"
#include "platform/HostPath.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool HostPathText::IsHostPath(const std::string& text) {
  return (!text.empty() && text[0] == '/') || text == "~" || text.rfind("~/", 0) == 0;
}

std::string HostPathText::ExpandHome(const std::string& text) {
  if (text != "~" && text.rfind("~/", 0) != 0) return text;
  const std::string home = DestinationPlaces::HomeDirectory();
  if (home.empty()) return text;
  return (home == "/" ? std::string() : home) + text.substr(1);
}

std::optional<std::string> HostPathText::ToDrivePath(const std::string& text) {
  if (!IsHostPath(text)) return std::nullopt;
  const std::string path = ExpandHome(text);
  if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos) return std::nullopt;
  // The host directory drive with the longest directory that holds the path.
  const DriveTable& table = InstalledDriveTable();
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const DriveSlot& slot = table.Slot(letter);
    if (slot.kind != DriveKind::kHostDirectory) continue;
    const std::string& root = slot.path;
    const bool holds = root == "/" || path == root || (path.rfind(root, 0) == 0 && path[root.size()] == '/');
    const size_t length = root == "/" ? 0 : root.size();
    if (holds && (best == 0 || length > bestLength)) {
      best = letter;
      bestLength = length;
    }
  }
  if (best == 0) return std::nullopt;
  std::string drivePath{best, ':'};
  std::string rest = path.substr(bestLength);
  if (rest.empty()) rest = "\\";
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return drivePath + rest;
}

std::optional<std::string> HostPathText::ToHostPath(const std::string& drivePath) {
  std::string host;
  if (!MapDrivePath(drivePath, host)) return std::nullopt;
  // MapDrivePath gives the directory without a trailing "/": the text's own stays.
  if (drivePath.size() > 2 && IsSeparator(drivePath.back()) && host != "/") host += '/';
  return host;
}
