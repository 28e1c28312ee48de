#include "platform/DriveLetter.h"

std::optional<size_t> DriveLetterIndex(char letter) {
  // Plain ASCII on purpose: the C library's toupper would follow the locale.
  if (letter >= 'a' && letter <= 'z') return static_cast<size_t>(letter - 'a');
  if (letter >= 'A' && letter <= 'Z') return static_cast<size_t>(letter - 'A');
  return std::nullopt;
}

std::optional<char> DriveLetterAt(size_t index) {
  if (index >= DRIVE_LETTER_COUNT) return std::nullopt;
  return static_cast<char>('A' + index);
}

std::optional<char> NormalDriveLetter(char letter) {
  const auto index = DriveLetterIndex(letter);
  return index ? DriveLetterAt(*index) : std::nullopt;
}
