#include "tests/support/RealImage.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

constexpr const char* kVolumeId = "5A1E0001";
constexpr const char* kVolumeLabel = "SALVEXA";
constexpr const char* kSourceDateEpoch = "1715949296";  // 2024-05-17 12:34:56 UTC

// Copies the parent's environment without the fixed names and then appends the fixed values, so
// each of those names occurs once and a setting from the user's shell cannot win.
std::vector<std::string> ChildEnvironment() {
  const std::array<std::pair<std::string, std::string>, 4> fixed = {{
      {"LC_ALL", "C.UTF-8"},
      {"MTOOLS_SKIP_CHECK", "1"},
      {"MTOOLS_NO_VFAT", "0"},
      {"SOURCE_DATE_EPOCH", kSourceDateEpoch},
  }};
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    // The "=" in the prefix keeps longer names apart: LC_ALL=C is replaced, LC_ALLOW=1 is kept.
    for (const auto& [name, value] : fixed) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(text);
  }
  for (const auto& [name, value] : fixed) env.push_back(name + "=" + value);
  return env;
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
  return line;
}

// Reads both pipes until both are closed, so that neither side can block the child.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds = {{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks = {&out, &err};
  std::array<char, 65536> buffer{};
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      // poll ignores negative descriptors, so a finished pipe set to -1 stays out of later rounds.
      // Any event leads to a read, hang-up and error included, because data may still be waiting;
      // the read's own 0 or error is what ends the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  if (argv.empty()) return result;
  std::array<int, 2> outPipe{};
  std::array<int, 2> errPipe{};
  // O_CLOEXEC keeps these descriptors out of the started program, apart from the dup2 copies on
  // stdout and stderr, which do not inherit the flag. If a pipe cannot be made, the caller gets
  // exitCode -1 with an empty err.
  if (::pipe2(outPipe.data(), O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A tool that prompts reads end of file at once and does not wait on the terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Owns the text that the pointers in env refer to, so it has to live until the last spawn
  // attempt.
  std::vector<std::string> envStrings = ChildEnvironment();
  std::vector<char*> env;
  for (std::string& entry : envStrings) env.push_back(entry.data());
  env.push_back(nullptr);

  pid_t pid = 0;
  // The spawn calls return the error number directly instead of setting errno, which is why
  // spawned is compared with ENOENT and later given to strerror.
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  // mkfs.fat and fsck.fat live in /usr/sbin, which is not on every user's PATH.
  for (const char* directory : {"/usr/sbin/", "/sbin/"}) {
    // Just a bare name that was not found goes on to the next directory. Success, another error
    // such as EACCES, or a name with a slash ends the search.
    if (spawned != ENOENT || argv[0].find('/') != std::string::npos) break;
    const std::string program = directory + argv[0];
    spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The parent's write ends must be closed by now, or end of file would not arrive. Draining has
  // to come before waitpid: a child blocked on a full pipe would not exit.
  if (spawned == 0) Drain(outPipe[0], errPipe[0], result.out, result.err);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  if (spawned != 0) {
    result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and reports -1, like one that could not be started.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

testing::AssertionResult ToolSucceeds(const std::vector<std::string>& argv, std::string* out) {
  ToolResult result = RunTool(argv);
  // The output is handed over on failure too, so a caller must look at the result before using it.
  if (out != nullptr) *out = result.out;
  if (result.exitCode == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << CommandLine(argv) << " exited with " << result.exitCode
                                     << ": " << result.err << result.out;
}

void Require(const testing::AssertionResult& result) {
  if (!result) throw std::runtime_error(result.message());
}

testing::AssertionResult RealImage::Format(FatType type, uint64_t sizeBytes,
                                           const std::vector<std::string>& extraMkfsArgs) const {
  {
    // Emptying the file first means truncate extends it with zeros, so nothing of an earlier image
    // survives. The inner block closes the stream before the size is set.
    std::ofstream create(path_, std::ios::binary | std::ios::trunc);
    if (!create) return testing::AssertionFailure() << "cannot create " << path_;
  }
  if (::truncate(path_.c_str(), static_cast<off_t>(sizeBytes)) != 0) {
    return testing::AssertionFailure() << "cannot size " << path_;
  }
  const char* bits = type == FatType::kFat12 ? "12" : (type == FatType::kFat16 ? "16" : "32");
  // --invariant first: a later -i still sets the volume id.
  std::vector<std::string> argv = {"mkfs.fat", "--invariant", "-i", kVolumeId, "-n", kVolumeLabel,
                                   "-F", bits};
  argv.insert(argv.end(), extraMkfsArgs.begin(), extraMkfsArgs.end());
  argv.push_back(path_);
  return ToolSucceeds(argv);
}

testing::AssertionResult RealImage::CopyIn(const std::string& hostFile,
                                           const std::string& target) const {
  // With -o an existing target is replaced without a question, which the empty stdin could not
  // answer.
  return ToolSucceeds({"mcopy", "-o", "-i", path_, hostFile, target});
}

testing::AssertionResult RealImage::MakeDir(const std::string& target) const {
  return ToolSucceeds({"mmd", "-i", path_, target});
}

testing::AssertionResult RealImage::Delete(const std::string& target) const {
  return ToolSucceeds({"mdel", "-i", path_, target});
}

testing::AssertionResult RealImage::DeleteTree(const std::string& target) const {
  return ToolSucceeds({"mdeltree", "-i", path_, target});
}

testing::AssertionResult RealImage::ReadFile(const std::string& target,
                                             std::vector<uint8_t>* contents) const {
  std::string out;
  testing::AssertionResult ran = ToolSucceeds({"mtype", "-i", path_, target}, &out);
  if (contents != nullptr) contents->assign(out.begin(), out.end());
  return ran;
}

testing::AssertionResult RealImage::List(const std::string& target, std::string* listing) const {
  return ToolSucceeds({"mdir", "-a", "-i", path_, target}, listing);
}

// Collects each output line that is not on a short list of expected ones, and passes when the exit
// code is 0 and nothing was collected. An unknown warning therefore fails the check even if
// fsck.fat exits with 0.
testing::AssertionResult RealImage::CheckedClean() const {
  const ToolResult result = RunTool({"fsck.fat", "-n", path_});
  // The report is the version line and the summary "<path>: N files, U/T clusters"; any
  // other line on stdout describes something fsck.fat would repair.
  std::istringstream lines(result.out);
  std::string line;
  std::string findings;
  while (std::getline(lines, line)) {
    if (line.rfind("fsck.fat ", 0) == 0 || line.rfind(path_ + ": ", 0) == 0) continue;
    findings += line + "\n";
  }
  // When fsck.fat cannot be started, RunTool's message arrives here as well and ends up in the
  // findings.
  std::istringstream errLines(result.err);
  while (std::getline(errLines, line)) {
    if (line.rfind("Warning: Filesystem is FAT32 according to fat_length", 0) == 0 ||
        line.rfind("  but has only ", 0) == 0 || line.rfind("  This may lead to problems", 0) == 0) {
      continue;
    }
    findings += line + "\n";
  }
  if (result.exitCode == 0 && findings.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "fsck.fat -n " << path_ << " exited with "
                                     << result.exitCode << ":\n" << findings;
}

void RealImage::SetNextFreeHint(uint32_t cluster) const {
  constexpr size_t kFsInfoSectorField = 48;
  constexpr size_t kNextFreeField = 492;
  constexpr uint32_t kBytesPerSector = 512;
  std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t field[2] = {};
  file.seekg(kFsInfoSectorField);
  file.read(reinterpret_cast<char*>(field), 2);
  const uint32_t fsInfo = field[0] | (field[1] << 8);
  uint8_t hint[4];
  for (int i = 0; i < 4; ++i) hint[i] = static_cast<uint8_t>(cluster >> (8 * i));
  file.seekp(static_cast<std::streamoff>(fsInfo * kBytesPerSector + kNextFreeField));
  file.write(reinterpret_cast<const char*>(hint), 4);
}
