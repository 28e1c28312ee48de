#pragma once

#include <cstddef>
#include <optional>

// Drive letters A: to Z:, as the programs' arguments, root paths and drive-letter paths
// give them (either case).

constexpr size_t DRIVE_LETTER_COUNT = 26;

// 0 for A: ... 25 for Z:; nothing for a character that is no drive letter.
std::optional<size_t> DriveLetterIndex(char letter);
// The upper-case letter of index 0 .. 25; nothing past Z:.
std::optional<char> DriveLetterAt(size_t index);
// The upper-case form of a drive letter; nothing for a character that is none.
std::optional<char> NormalDriveLetter(char letter);
