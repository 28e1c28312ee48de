#pragma once

#include <string>
#include <vector>

#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

// The command-line program run as the tests run it: its arguments, no shell, output captured.
ToolResult Cli(const std::vector<std::string>& arguments);

// A copy of the sample volume of the test's own in dir: a scan locks its image, and other
// tests scan the shared one at the same time.
std::string SampleCopy(const TempDir& dir);
