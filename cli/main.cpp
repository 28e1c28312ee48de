#include <iostream>
#include <string>
#include <vector>

#include "cli/RecoverCliCommand.h"
#include "cli/ScanCommand.h"

int main(int argc, char** argv) {
  // The C++ streams alone write the output; they need not stay in step with stdio.
  std::ios::sync_with_stdio(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
    std::cout << "usage: salvexa-vantro-cli scan [--json] [--drive L] [--no-long-names] [--stats] IMAGE|DEVICE|L=PATH...\n"
                 "       salvexa-vantro-cli recover [--drive L] --to DEST [--all | --index N ... | --path P ... | P ...]\n"
                 "                                  IMAGE|DEVICE|L=PATH...\n";
    return arguments.empty() ? EXIT_USAGE : 0;
  }
  const std::string command = arguments[0];
  arguments.erase(arguments.begin());
  if (command == "scan") return RunScanCommand(arguments, std::cout, std::cerr);
  if (command == "recover") return RunRecoverCommand(arguments, std::cout, std::cerr);
  std::cerr << "unknown command; try --help\n";
  return EXIT_USAGE;
}
