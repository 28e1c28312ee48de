#include "tests/support/RecoveryReportFiles.h"

#include <sstream>

#include "tests/support/RealImage.h"

std::vector<std::string> ReportFiles(const std::filesystem::path& report) {
  constexpr const char* kLines =
      "import json, sys\n"
      "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))\n"
      "for f in d['files']:\n"
      "    print('|'.join(str(f[k]) for k in ('path', 'result', 'output')))\n"
      "for k in ('interrupted', 'failure'):\n"
      "    if k in d: print(k, d[k])\n";
  const ToolResult run = RunTool({"python3", "-c", kLines, report.string()});
  std::vector<std::string> lines;
  if (run.exitCode != 0) return lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
