#pragma once

#include <gtest/gtest.h>

#include <string>

// The real floppy the window tests explore, made by mkfs.fat and mtools:
//   /Report 2001.txt   1234 bytes, deleted
//   /KEEP/             NOTES.TXT kept, "Old letter.txt" deleted
//   /KEEP/INNER/       GONE.BIN (3000 bytes) deleted
//   /TRASH/            A.TXT, the whole directory deleted
//   /EMPTY/            nothing deleted in it
// Its scan gives the records: 1 "Report 2001.txt", 2 KEEP, 3 "Old letter.txt", 4 INNER,
// 5 "#ONE.BIN", 6 "#RASH" (deleted directory), 7 "#.TXT".
testing::AssertionResult MakeExplorerImage(const std::string& directory, std::string* imagePath);
