#include "cli/RecoveryReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/JsonText.h"

namespace {
constexpr mode_t kReportMode = 0666;  // narrowed by the umask, as the recovered files are
}  // namespace

RecoveryReport::~RecoveryReport() {
  // Close() nulls file_, so this acts only when Close() was not called; the totals are then not
  // written.
  if (file_ != nullptr) std::fclose(file_);
}

bool RecoveryReport::Open(const std::string& path, const std::string& destination, bool dryRun, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kReportMode);
  if (fd < 0) {
    error = errno == EEXIST ? "a file or link of that name is there already; the report is only written to a new file"
                            : std::strerror(errno);
    return false;
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  std::string head = "{\"schema\": 1, \"destination\": ";
  AppendJsonString(head, destination);
  head += dryRun ? ", \"dryRun\": true" : ", \"dryRun\": false";
  head += ", \"files\": [";
  std::fwrite(head.data(), 1, head.size(), file_);
  return true;
}

void RecoveryReport::Add(const FileOutcome& o) {
  if (file_ == nullptr) return;
  ++selected_;
  if (o.result == "recovered") ++recovered_;
  if (o.result == "incomplete") ++incomplete_;
  if (o.result == "exists") ++exists_;
  if (o.result == "failed") ++failed_;
  bytesWritten_ += o.bytesWritten;
  std::string line = first_ ? "\n  {\"index\": " : ",\n  {\"index\": ";
  first_ = false;
  AppendJsonSigned(line, o.index);
  line += ", \"path\": ";
  AppendJsonString(line, o.path);
  line += ", \"output\": ";
  if (o.output) {
    AppendJsonString(line, *o.output);
  } else {
    line += "null";
  }
  line += ", \"size\": ";
  AppendJsonNumber(line, o.size);
  line += ", \"bytesWritten\": ";
  AppendJsonNumber(line, o.bytesWritten);
  line += ", \"sha256\": ";
  AppendJsonStringOrNull(line, o.sha256);
  line += ", \"condition\": ";
  AppendJsonString(line, o.condition);
  line += ", \"result\": ";
  AppendJsonString(line, o.result);
  line += ", \"message\": ";
  AppendJsonString(line, o.message);
  line += ", \"content\": ";
  if (o.content) {
    line += "{\"verdict\": \"";
    line += o.content->Word();
    line += "\", \"offset\": ";
    if (o.content->state == ContentState::kDamaged) {
      AppendJsonNumber(line, o.content->offset);
    } else {
      line += "null";
    }
    line += ", \"format\": ";
    AppendJsonStringOrNull(line, o.content->format);
    line += ", \"problem\": ";
    AppendJsonStringOrNull(line, o.content->what);
    line += "}";
  } else {
    line += "null";
  }
  line += "}";
  std::fwrite(line.data(), 1, line.size(), file_);
}

bool RecoveryReport::Close() {
  if (file_ == nullptr) return true;
  std::string tail = "],\n ";
  if (!interrupted_.empty()) {
    tail += "\"interrupted\": ";
    AppendJsonString(tail, interrupted_);
    tail += ", ";
  }
  if (!failure_.empty()) {
    tail += "\"failure\": ";
    AppendJsonString(tail, failure_);
    tail += ", ";
  }
  tail += "\"totals\": {\"selected\": ";
  AppendJsonNumber(tail, selected_);
  tail += ", \"recovered\": ";
  AppendJsonNumber(tail, recovered_);
  tail += ", \"incomplete\": ";
  AppendJsonNumber(tail, incomplete_);
  tail += ", \"exists\": ";
  AppendJsonNumber(tail, exists_);
  tail += ", \"failed\": ";
  AppendJsonNumber(tail, failed_);
  tail += ", \"bytesWritten\": ";
  AppendJsonNumber(tail, bytesWritten_);
  tail += "}}\n";
  std::fwrite(tail.data(), 1, tail.size(), file_);
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok && closed;
}
