#include "cli/RecoveredContentChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include "content/FileContentSource.h"

ContentVerdict RecoveredContentChecks::Check(int directory, const std::string& name, const std::string& original) {
  ContentVerdict verdict;
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    FileContentSource source(fd);
    verdict = check_.Check(source, original);
    ::close(fd);
  } else {
    verdict.what = "the written file could not be opened again";
  }
  switch (verdict.state) {
    case ContentState::kIntact: ++intact_; break;
    case ContentState::kDamaged: ++damaged_; break;
    case ContentState::kNotChecked: ++notChecked_; break;
  }
  return verdict;
}

std::string RecoveredContentChecks::SummaryLine() const {
  return GroupedNumber(Checked()) + " recovered: " + GroupedNumber(intact_) + " intact, " + GroupedNumber(damaged_) +
         " damaged, " + GroupedNumber(notChecked_) + " not checked";
}

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}
