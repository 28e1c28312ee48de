#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/DriveTable.h"

// Drive-letter paths on host directory drives, and the Win32-shaped directory calls over
// them. "\" and "/" both separate; a path on a letter that is not a host directory drive
// names nothing.

// Maps "D:", "D:\", "D:\saved\x" or "Z:/tmp/out" to the host path under the directory the
// letter stands for. Empty and "." steps are dropped; ".." goes up one step but never above
// the drive's directory. False for a letter that is not a host directory drive, a text
// that does not start with a letter and a colon, or a text holding a NUL.
bool MapDrivePath(const DriveTable& table, std::string_view drivePath, std::string& hostPath);
// The same over the installed drive table.
bool MapDrivePath(std::string_view drivePath, std::string& hostPath);

constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;  // never set: nothing here is a system file
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;  // a file with no other attribute
constexpr size_t MAX_PATH = 260;

// One entry of a directory search.
struct WIN32_FIND_DATAA {
  uint32_t dwFileAttributes = 0;
  char cFileName[MAX_PATH] = {};
};

class HostDirectorySearch;
using FIND_HANDLE = HostDirectorySearch*;
constexpr FIND_HANDLE INVALID_FIND_HANDLE = nullptr;

// Starts a search of "D:\dir\*.*": the directory's entries, "." and ".." first, the rest in
// byte order of their names. "*.*" and "*" match every name, any other pattern with "*" or
// "?" matches as a shell pattern, and a plain name matches itself. A name starting with "."
// (other than "." and "..") is hidden. INVALID_FIND_HANDLE when the directory cannot be
// read, is not on a host directory drive, or nothing matches; data then is not changed.
FIND_HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// The next entry into data; false at the end of the search (or for an invalid handle).
bool FindNextFileA(FIND_HANDLE search, WIN32_FIND_DATAA* data);
// Ends a search; false for an invalid handle.
bool FindClose(FIND_HANDLE search);
// Creates one directory (its parent must exist); false when it cannot, or it exists.
bool CreateDirectoryA(const char* path, void* securityAttributes);
// Removes one empty directory; false when it cannot (not empty, not there).
bool RemoveDirectoryA(const char* path);
