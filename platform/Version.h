#pragma once

#include <cstdint>

// The system version query. Wherever the sector device works (here: always) the answer
// is the Windows 95/98 platform.

constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  uint32_t dwOSVersionInfoSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// False when dwOSVersionInfoSize is not the structure's size.
bool GetVersionExA(OSVERSIONINFOA* info);
