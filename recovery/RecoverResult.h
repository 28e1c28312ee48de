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
// The caller asked the writer to stop (RecoverTarget::stop) while it copied: the output
// holds the sectors written before.
constexpr int RECOVER_INTERRUPTED = 18;
// Memory ran out while the file was copied: the output, if one was made, holds the
// sectors written before.
constexpr int RECOVER_NO_MEMORY = 20;

constexpr int RECOVER_DEFAULT_NAME = 100;  // named "QDX_nnnn"
constexpr int RECOVER_DEFAULT_EXT = 200;   // extension replaced by ".QDX"

// The file created and deleted again to learn whether the destination takes new files.
constexpr const char* RECOVER_PROBE_NAME = "~WIN#&.TMP";
// Default base names, QDX_0001 to QDX_9999, and the default extension.
constexpr const char* RECOVER_DEFAULT_NAME_FORMAT = "QDX_%04u";
constexpr unsigned RECOVER_DEFAULT_NAME_LAST = 9999;
constexpr const char* RECOVER_DEFAULT_EXTENSION = ".QDX";

// What the recover command notes for a run when a file ends with a base code.
enum class RecoverOutcome {
  kNone,           // an unknown code: nothing is noted
  kRecovered,
  kSpaceInUse,
  kReadFailed,
  kDestNotWritable,
  kNameExists,
  kWriteFailed,
  kIncomplete,
  kNameInvalid,
  kInterrupted,    // the front end that asked to stop says why
  kNoMemory,
};

// Everything a front end needs to know about one base code, from one table.
struct RecoverResultInfo {
  int code;
  RecoverOutcome outcome;
  bool marksFailed;   // the record becomes ENTRY_FAILED and leaves the list
  bool stopsRun;      // the files after it are not attempted
  bool wroteFile;     // the writer created the output (it may hold less than the file)
  const char* word;     // the result in the CLI and the report: "recovered", "incomplete", "exists", "failed"
  const char* message;  // why, for the CLI and the report; "" for a file that came back whole
};

// A RecoverFile result taken apart: the base code and the default-name flags.
struct RecoverResult {
  int base = 0;
  bool defaultName = false;  // RECOVER_DEFAULT_NAME was added
  bool defaultExt = false;   // RECOVER_DEFAULT_EXT was added

  bool SubstituteName() const { return defaultName || defaultExt; }
};

// Splits a result: 300 or more carries both flags, 200 or more the default extension,
// 100 or more the default name.
RecoverResult SplitRecoverResult(int result);

// The table's row for a base code; an unknown code gets a row that notes nothing.
const RecoverResultInfo& DescribeRecoverResult(int base);
