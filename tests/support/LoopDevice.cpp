#include "tests/support/LoopDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/RealImage.h"

namespace fs = std::filesystem;

namespace {
constexpr int kUnmountTries = 20;
constexpr auto kUnmountPause = std::chrono::milliseconds(100);

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

bool IsNodeOf(const std::string& path, unsigned major, unsigned minor) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && ::major(info.st_rdev) == major &&
         ::minor(info.st_rdev) == minor;
}
}  // namespace

bool HasProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"}) {
    if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

testing::AssertionResult LoopDevice::Attach(const std::string& image) {
  if (::geteuid() != 0) return testing::AssertionFailure() << "loop devices need root";
  if (!fs::exists("/dev/loop-control")) return testing::AssertionFailure() << "the machine has no loop devices";
  const ToolResult attached = RunTool({"losetup", "--find", "--show", "--partscan", image});
  if (attached.exitCode != 0) {
    return testing::AssertionFailure() << "losetup could not attach a loop device: " << attached.err;
  }
  path_ = Trimmed(attached.out);
  const fs::path sys = fs::path("/sys/block") / name();
  bool hasPartitions = false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sys, error)) hasPartitions |= fs::exists(entry.path() / "partition");
  // Without udev the kernel may not have read the table yet; partx asks it to.
  if (!hasPartitions) RunTool({"partx", "--add", path_});
  for (const auto& entry : fs::directory_iterator(sys, error)) {
    if (!fs::exists(entry.path() / "partition")) continue;
    std::ifstream dev(entry.path() / "dev");
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    if (!(dev >> major >> colon >> minor)) continue;
    const std::string node = "/dev/" + entry.path().filename().string();
    if (IsNodeOf(node, major, minor)) continue;
    // A node left from an earlier device of that name points elsewhere: made anew.
    ::unlink(node.c_str());
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0) {
      return testing::AssertionFailure() << "could not make " << node;
    }
    madeNodes_.push_back(node);
  }
  return testing::AssertionSuccess();
}

std::string LoopDevice::name() const { return fs::path(path_).filename().string(); }

std::string LoopDevice::PartitionPath(int n) const {
  const std::string partition = name() + "p" + std::to_string(n);
  if (!fs::exists(fs::path("/sys/block") / name() / partition)) return {};
  return "/dev/" + partition;
}

LoopDevice::~LoopDevice() {
  if (path_.empty()) return;
  RunTool({"losetup", "--detach", path_});
  for (const std::string& node : madeNodes_) ::unlink(node.c_str());
}

testing::AssertionResult FuseFatMount::Mount(const std::string& source, const std::string& mountPoint) {
  if (!HasProgram("fusefat")) return testing::AssertionFailure() << "fusefat is not installed";
  if (!fs::exists("/dev/fuse")) return testing::AssertionFailure() << "the machine has no /dev/fuse";
  std::error_code error;
  fs::create_directories(mountPoint, error);
  const ToolResult mounted = RunTool({"fusefat", "-o", "rw+", source, mountPoint});
  if (mounted.exitCode != 0) {
    fs::remove(mountPoint, error);
    return testing::AssertionFailure() << "fusefat could not mount " << source << ": " << mounted.err;
  }
  mountPoint_ = mountPoint;
  return testing::AssertionSuccess();
}

void FuseFatMount::Unmount() {
  if (mountPoint_.empty()) return;
  // The driver may still be busy with the last request for a moment.
  for (int i = 0; i < kUnmountTries; ++i) {
    if (RunTool({"fusermount", "-u", mountPoint_}).exitCode == 0) break;
    std::this_thread::sleep_for(kUnmountPause);
  }
  std::error_code error;
  fs::remove(mountPoint_, error);
  mountPoint_.clear();
}

FuseFatMount::~FuseFatMount() { Unmount(); }
