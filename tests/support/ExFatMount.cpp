#include "tests/support/ExFatMount.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "tests/support/RealImage.h"

namespace fs = std::filesystem;

namespace {
std::string Failure(const char* what, const ToolResult& result) {
  return std::string(what) + " failed (" + std::to_string(result.exitCode) + "): " + result.err;
}
}  // namespace

std::string ExFatMount::Missing() {
  for (const char* tool : {"mkfs.exfat", "fsck.exfat", "mount.exfat-fuse", "losetup", "fusermount"}) {
    if (RunTool({"sh", "-c", std::string("command -v ") + tool + " || test -x /usr/sbin/" + tool +
                                 " || test -x /sbin/" + tool})
            .exitCode != 0) {
      return std::string(tool) + " is not installed (exfatprogs, exfat-fuse, util-linux)";
    }
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not there to mount through";
  if (::geteuid() != 0) return "attaching a loop device needs root";
  return "";
}

std::string ExFatMount::Mount(const fs::path& image, const fs::path& mountPoint) {
  const ToolResult attach = RunTool({"losetup", "-f", "--show", image.string()});
  if (attach.exitCode != 0) return Failure("losetup", attach);
  loopDevice_ = attach.out.substr(0, attach.out.find('\n'));
  std::error_code error;
  fs::create_directories(mountPoint, error);
  const ToolResult mount = RunTool({"mount.exfat-fuse", loopDevice_, mountPoint.string()});
  if (mount.exitCode != 0) return Failure("mount.exfat-fuse", mount);
  mountPoint_ = mountPoint;
  mounted_ = true;
  return "";
}

std::string ExFatMount::Unmount() {
  std::string error;
  if (mounted_) {
    RunTool({"sync"});
    const ToolResult result = RunTool({"fusermount", "-u", mountPoint_.string()});
    if (result.exitCode != 0) {
      error = Failure("fusermount -u", result);
    } else {
      mounted_ = false;
    }
  }
  if (!mounted_ && !loopDevice_.empty()) {
    const ToolResult result = RunTool({"losetup", "-d", loopDevice_});
    if (result.exitCode != 0 && error.empty()) error = Failure("losetup -d", result);
    loopDevice_.clear();
  }
  return error;
}

ExFatMount::~ExFatMount() {
  if (mounted_) RunTool({"fusermount", "-u", "-z", mountPoint_.string()});
  mounted_ = false;
  Unmount();
}

std::string MakeExFatImage(const fs::path& image, unsigned megabytes, unsigned clusterBytes) {
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + image.string();
  }
  std::error_code error;
  fs::resize_file(image, uint64_t{megabytes} << 20, error);
  if (error) return "cannot size " + image.string();
  const ToolResult made =
      RunTool({"mkfs.exfat", "-c", std::to_string(clusterBytes), "-L", "SALVEXA", image.string()});
  return made.exitCode == 0 ? "" : Failure("mkfs.exfat", made);
}
