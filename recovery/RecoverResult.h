#pragma once

// Result of RecoverFile: a base code, plus the default-name flags after a substitute name
// was chosen (only with RECOVER_OK, RECOVER_READ_FAILED, RECOVER_WRITE_FAILED,
// RECOVER_INCOMPLETE and RECOVER_NAME_INVALID).
constexpr int RECOVER_OK = 1;
constexpr int RECOVER_SPACE_IN_USE = 2;
constexpr int RECOVER_READ_FAILED = 6;
constexpr int RECOVER_DEST_NOT_WRITABLE = 8;
constexpr int RECOVER_NAME_EXISTS = 10;
constexpr int RECOVER_WRITE_FAILED = 12;
constexpr int RECOVER_INCOMPLETE = 14;
constexpr int RECOVER_NAME_INVALID = 16;

constexpr int RECOVER_DEFAULT_NAME = 100;  // named "QDX_nnnn"
constexpr int RECOVER_DEFAULT_EXT = 200;   // extension replaced by ".QDX"

// The file created and deleted again to learn whether the destination takes new files.
constexpr const char* RECOVER_PROBE_NAME = "~WIN#&.TMP";
// Default base names, QDX_0001 to QDX_9999, and the default extension.
constexpr const char* RECOVER_DEFAULT_NAME_FORMAT = "QDX_%04u";
constexpr unsigned RECOVER_DEFAULT_NAME_LAST = 9999;
constexpr const char* RECOVER_DEFAULT_EXTENSION = ".QDX";
