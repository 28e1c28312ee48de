#pragma once

#include <optional>
#include <string>

// Paths as a Linux user types and reads them, beside the drive-letter paths the engine
// takes: "/home/ana/rescued", "~" and "~/rescued". A host path is mapped to the host
// directory drive that holds it (the one with the longest directory; Z: holds "/").
class HostPathText {
 public:
  // True for a text that is meant as a host path: it starts with "/" or is "~" or "~/...".
  static bool IsHostPath(const std::string& text);
  // "~" and "~/x" with the home directory put in front; other texts as they are.
  static std::string ExpandHome(const std::string& text);
  // The drive-letter path of a host path ("Z:\home\ana\rescued"); nullopt when the text
  // is no host path, holds a "\" (which a drive path would take for a separator), or lies
  // on no host directory drive. A trailing "/" stays as a trailing "\".
  static std::optional<std::string> ToDrivePath(const std::string& text);
  // The host path a drive-letter path on a host directory drive stands for, keeping a
  // trailing separator as "/"; nullopt for any other text.
  static std::optional<std::string> ToHostPath(const std::string& drivePath);
};
