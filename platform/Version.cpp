/*
 * Answers the version query with fixed values: 4.10 on the Windows 95/98 platform.
 */
#include "platform/Version.h"

#include <cstring>

namespace {
constexpr uint32_t kMajorVersion = 4;
constexpr uint32_t kMinorVersion = 10;
}  // namespace

bool GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must set the size field first; a refused call writes nothing.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  info->dwMajorVersion = kMajorVersion;
  info->dwMinorVersion = kMinorVersion;
  info->dwBuildNumber = 0;
  info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  return true;
}
