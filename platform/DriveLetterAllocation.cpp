#include "platform/DriveLetterAllocation.h"

#include <optional>
#include <string>

#include "platform/DriveLetter.h"

namespace {

constexpr char kFloppyFirstLetter = 'A';
constexpr char kFixedFirstLetter = 'C';
// Z: belongs to the host root unless an argument asks for it by name.
constexpr char kLastAutomaticLetter = 'Y';
constexpr char kHostRootLetter = 'Z';
constexpr const char* kHostRoot = "/";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::optional<size_t> FirstFree(const DriveTable& table, char from, char to) {
  for (char letter = from; letter <= to; ++letter) {
    if (table.Slot(letter).kind == DriveKind::kEmpty) return DriveLetterIndex(letter);
  }
  return std::nullopt;
}

// The letter for one volume of an argument: after the previous one of a lettered
// argument, else from A: or C: by size; a partition may fall back to any free letter.
std::optional<size_t> LetterFor(const DriveTable& table, const DriveSlot& slot, bool lettered, char previous) {
  std::optional<size_t> index;
  if (lettered) {
    if (previous < kLastAutomaticLetter) {
      index = FirstFree(table, static_cast<char>(previous + 1), kLastAutomaticLetter);
    }
  } else {
    const bool floppySize = slot.kind == DriveKind::kRawVolume && slot.length <= FLOPPY_SIZE_LIMIT;
    index = FirstFree(table, floppySize ? kFloppyFirstLetter : kFixedFirstLetter, kLastAutomaticLetter);
  }
  // A disk of more volumes than letters: the last ones take whatever letter is left.
  if (!index && slot.partition != 0) index = FirstFree(table, kFloppyFirstLetter, kLastAutomaticLetter);
  return index;
}

}  // namespace

void AllocateDriveLetters(const std::vector<ProbedDriveArgument>& probed, DriveTableResult& result) {
  DriveTable& table = result.table;
  std::vector<bool> placed(probed.size(), true);  // false when its wanted letter was taken
  for (size_t n = 0; n < probed.size(); ++n) {
    const ProbedDriveArgument& entry = probed[n];
    if (entry.argument.letter == 0) continue;
    if (table.Slot(entry.argument.letter).kind != DriveKind::kEmpty) {
      result.errors.push_back(Quoted(entry.argument.text) + ": drive letter " +
                              std::string(1, entry.argument.letter) + ": is already taken");
      placed[n] = false;
      continue;
    }
    table.SetSlot(entry.argument.letter, entry.slots.front());
  }

  for (size_t n = 0; n < probed.size(); ++n) {
    const ProbedDriveArgument& entry = probed[n];
    if (!placed[n]) continue;
    const bool lettered = entry.argument.letter != 0;
    char previous = entry.argument.letter;
    for (size_t i = lettered ? 1 : 0; i < entry.slots.size(); ++i) {
      const DriveSlot& slot = entry.slots[i];
      const std::optional<size_t> index = LetterFor(table, slot, lettered, previous);
      if (!index) {
        const std::string what = Quoted(entry.argument.text);
        if (slot.partition != 0 || entry.fromMachine) {
          // The disk's other volumes stay usable: this one is only left out.
          const std::string part = slot.partition != 0 ? " (partition " + std::to_string(slot.partition) + ")" : "";
          result.unlettered.push_back(what + part + ": no free drive letter; it is left out");
          continue;
        }
        result.errors.push_back(what + ": no free drive letter");
        continue;
      }
      previous = *DriveLetterAt(*index);
      table.SetSlot(previous, slot);
    }
  }

  if (table.Slot(kHostRootLetter).kind == DriveKind::kEmpty) {
    DriveSlot root;
    root.kind = DriveKind::kHostDirectory;
    root.path = kHostRoot;
    table.SetSlot(kHostRootLetter, root);
  }
}
