#include "tests/ui/support/UDisksStandIn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/RealImage.h"

namespace {
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
)";
constexpr int kReadyTries = 100;
constexpr auto kReadyPause = std::chrono::milliseconds(50);

void End(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}
}  // namespace

testing::AssertionResult UDisksStandIn::Start(const std::vector<std::string>& devices) {
  if (RunTool({kPython, "-c", "import dbus, dbus.service, dbus.mainloop.glib; from gi.repository import GLib"})
          .exitCode != 0) {
    return testing::AssertionFailure() << "python3-dbus and python3-gi are not installed";
  }
  // The socket goes to /tmp: a test's own directory can be longer than a socket's name.
  const std::string config = kBusConfig;
  const std::string configFile = (dir_ / "bus.conf").string();
  { std::ofstream(configFile) << config; }
  // dbus-daemon stays in the foreground as our child, printing its address.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return testing::AssertionFailure() << "no pipe";
  const char* daemonArgs[] = {"dbus-daemon", "--config-file", configFile.c_str(), "--print-address=1", "--nofork",
                              nullptr};
  busPid_ = ::fork();
  if (busPid_ == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::execvp("dbus-daemon", const_cast<char* const*>(daemonArgs));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string address;
  char c = 0;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
  ::close(pipeFds[0]);
  if (address.empty()) return testing::AssertionFailure() << "dbus-daemon did not start";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

  const std::string log = (dir_ / "calls.log").string();
  const std::string script = std::string(SV_SOURCE_DIR) + "/tests/ui/support/udisks_standin.py";
  // Everything the child needs is made before the fork: it only calls exec.
  std::vector<std::string> words = {kPython, script, log};
  words.insert(words.end(), devices.begin(), devices.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  servicePid_ = ::fork();
  if (servicePid_ == 0) {
    ::execv(kPython, argv.data());
    ::_exit(127);
  }
  for (int i = 0; i < kReadyTries; ++i) {
    const std::vector<std::string> calls = Calls();
    if (!calls.empty() && calls.front() == "ready") return testing::AssertionSuccess();
    std::this_thread::sleep_for(kReadyPause);
  }
  return testing::AssertionFailure() << "the UDisks2 stand-in did not start";
}

std::vector<std::string> UDisksStandIn::Calls() const {
  std::vector<std::string> calls;
  std::ifstream in(dir_ / "calls.log");
  std::string line;
  while (std::getline(in, line)) calls.push_back(line);
  return calls;
}

UDisksStandIn::~UDisksStandIn() {
  End(servicePid_);
  End(busPid_);
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
