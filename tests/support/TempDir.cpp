#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <system_error>

namespace {

// The running test's name, so that a directory left behind says who made it.
std::string OwnerName() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return "salvexa-test";
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name.substr(0, 120);
}

// A test may leave a directory without write or search permission (a destination it
// wanted refused); the owner can always give them back, so removal does not stop there.
void GrantOwnerAccess(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec;
  fs::permissions(root, owner, fs::perm_options::add, ignored);
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ignored), end;
       it != end; it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), owner, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / (OwnerName() + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (!error) return;
  GrantOwnerAccess(path_);
  std::filesystem::remove_all(path_, error);
  // A destructor cannot fail the test; the run's leftover check names what stayed.
  if (error) std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
}
