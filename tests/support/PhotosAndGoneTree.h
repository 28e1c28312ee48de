#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/RealImage.h"

// A tree on a real volume with something of each kind to list: "Photos of the summer/Beach"
// with files pictures, every third of them deleted; "Gone" with as many files of long names
// and "Inner/deep.txt", deleted as a tree; "kept.txt" in the root. Each file is a copy of
// hostFile.
testing::AssertionResult WritePhotosAndGoneTree(const RealImage& image, const std::string& hostFile, int files);
