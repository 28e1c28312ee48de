#pragma once

#include <cstdint>

#include <string>
#include <vector>

// The destination of a recover run and the directories made under it for the volume's
// tree. Each level is opened relative to the one above and never through a symbolic
// link, so nothing is created outside the destination, whatever the names say.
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
  int Descriptor() const { return current_ >= 0 ? current_ : root_; }
  // Counts the directories entered: it changes whenever Descriptor() may name another one.
  uint64_t Generation() const { return generation_; }
  const std::string& HostPath() const { return currentPath_; }
  // The names in the directory entered last ("." and ".." left out); empty on error.
  std::vector<std::string> Names() const;

  // "c (2).txt" for n = 2: the number goes in front of the last extension.
  static std::string NumberedName(const std::string& name, unsigned n);

 private:
  void CloseCurrent();

  int root_ = -1;
  int current_ = -1;  // -1 while the destination itself is entered
  uint64_t generation_ = 0;
  std::string rootPath_;
  std::string currentPath_;
  std::vector<std::string> components_;
};
