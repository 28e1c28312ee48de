#include "scan/FirstLetterInference.h"

#include <algorithm>

namespace {

constexpr size_t kPrefixLength = 4;  // the camera-folder rule's prefix, its first letter included
constexpr size_t kDigitsLength = 4;
constexpr uint8_t kPad = 0x20;
constexpr uint8_t kKanjiLead = 0x05;

bool AllDigits(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= '0' && b <= '9'; });
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// The prefix after its first letter.
std::span<const uint8_t> PrefixRest(std::span<const uint8_t> name11) { return name11.subspan(1, kPrefixLength - 1); }
std::span<const uint8_t> Digits(std::span<const uint8_t> name11) { return name11.subspan(kPrefixLength, kDigitsLength); }
std::span<const uint8_t> Extension(std::span<const uint8_t> name11) {
  return name11.subspan(DIR_EXTENSION, DIR_NAME_LENGTH - DIR_EXTENSION);
}

}  // namespace

void FirstLetterInference::AddNeighbour(std::span<const uint8_t> name11) {
  if (name11.size() < DIR_NAME_LENGTH) return;
  const uint8_t first = name11[0];
  if (first == kPad || first == DELETED_MARK || first == kKanjiLead || first == END_OF_DIRECTORY) return;
  std::array<uint8_t, DIR_NAME_LENGTH> name{};
  std::copy_n(name11.begin(), DIR_NAME_LENGTH, name.begin());
  neighbours_.push_back(name);
}

std::optional<uint8_t> FirstLetterInference::LetterFor(std::span<const uint8_t> name11) const {
  if (name11.size() < DIR_NAME_LENGTH) return std::nullopt;
  const auto rest = PrefixRest(name11);
  // A prefix cut short by padding is no pattern to go by.
  if (std::find(rest.begin(), rest.end(), kPad) != rest.end()) return std::nullopt;
  const bool cameraName = AllDigits(Digits(name11));
  std::optional<uint8_t> letter;
  size_t agreeing = 0;
  for (const auto& neighbour : neighbours_) {
    const std::span<const uint8_t> other(neighbour);
    if (!SameBytes(PrefixRest(other), rest)) continue;
    const bool sharesPattern = (cameraName && AllDigits(Digits(other))) || SameBytes(Extension(other), Extension(name11));
    if (!sharesPattern) continue;
    if (letter && *letter != other[0]) return std::nullopt;
    letter = other[0];
    ++agreeing;
  }
  if (agreeing < kAgreeingNames) return std::nullopt;
  return letter;
}
