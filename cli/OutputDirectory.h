#pragma once

#include <cstdint>

#include <string>
#include <vector>

// The destination of a recover run and the directories made under it for the volume's
// tree. Each level is opened relative to the one above and never through a symbolic
// link, so nothing is created outside the destination, whatever the names say. The levels
// entered (the first 32 and the deepest) stay open until another directory leaves them, so
// that the next file in a sibling directory opens only what differs.
class OutputDirectory {
 public:
  OutputDirectory() = default;
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  // Opens the destination (an absolute host path, already accepted and created). False,
  // with the reason in error, when it cannot be opened as a directory.
  bool Open(const std::string& hostPath, std::string& error);
  // Makes the directories of components under the destination where missing, one level
  // at a time, and enters the last ({} enters the destination itself). False, with the
  // reason in error, when a level cannot be made or is no directory (a link included).
  bool Enter(const std::vector<std::string>& components, std::string& error);
  // The directory entered last: its descriptor and host path.
  int Descriptor() const { return levels_.empty() ? root_ : levels_.back(); }
  // Counts the directories entered: it changes whenever Descriptor() may name another one.
  uint64_t Generation() const { return generation_; }
  const std::string& HostPath() const { return currentPath_; }
  // The names in the directory entered last ("." and ".." left out); empty on error.
  std::vector<std::string> Names() const;

  // "c (2).txt" for n = 2: the number goes in front of the last extension.
  static std::string NumberedName(const std::string& name, unsigned n);

 private:
  // Closes the levels from depth on (0: back to the destination itself).
  void CloseFrom(size_t depth);
  // Opens component in the directory at, making it first where that is what it takes:
  // the descriptor, or -1 with the reason in error (path: the host path of at).
  static int OpenLevel(int at, const std::string& path, const std::string& component, std::string& error);

  int root_ = -1;
  std::vector<int> levels_;  // a descriptor per entry of components_; the deepest always open
  uint64_t generation_ = 0;
  std::string rootPath_;
  std::string currentPath_;
  std::vector<std::string> components_;
  std::vector<size_t> pathLengths_;  // currentPath_'s length at each level
};
