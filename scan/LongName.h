#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "format/LongNameSlot.h"

// Long names rebuilt from the VFAT slots that stand in front of a short entry, and the
// first character that a deletion overwrote. All offsets are byte offsets of the short
// entry inside dirBuffer, the whole directory as read; nothing in front of the buffer's
// start is ever looked at.

// A deleted name is searched in at most this many slots in front of its entry, and holds at
// most this many UTF-16 units: the format's limit of 255 units in 20 slots.
constexpr int LFN_MAX_DELETED_SLOTS = 20;
constexpr size_t LFN_MAX_NAME_UNITS = 255;

struct FirstCharacterRestore {
  std::string displayCharacter;  // UTF-8 text to put in place of the first character
  bool longNameFound = false;    // the slot in front carries this entry's checksum
  uint8_t oemCharacter = 0;      // with longNameFound: the first character as the short name holds it
  uint8_t checksum = 0;          // checksum of the name with the slot's first character
                                 // (0 without a long-name slot in front)
};

// For a deleted entry: the first character taken from the long-name slot in front when
// its checksum matches, else "#". The checksum is tried with the character upper-cased
// by Unicode's simple mapping and put in the OEM code page, as the short name holds it;
// the character shown is that upper-case one.
FirstCharacterRestore RestoreFirstCharacter(std::span<const uint8_t> dirBuffer, size_t offset);

// The short name of a deleted entry with its first character restored (or "#").
std::string RestoredShortName(std::span<const uint8_t> dirBuffer, size_t offset,
                              const FirstCharacterRestore& restore);

// Collects up to 20 slots (255 units) in front of the entry that carry checksum (by attribute and
// checksum alone; sequence numbers are not checked). 1 and dest = the UTF-8 name when it
// is not empty, else 0.
int AssembleLongName(std::span<const uint8_t> dirBuffer, size_t offset, uint8_t checksum,
                     std::string& dest);

// For a live directory: the long name from the sequence of slots in front (01h or 41h
// nearest, counting up, until the 40h slot). False, and dest empty, when there is no such
// sequence or its name is empty; the caller then uses the short name.
bool AssembleDirectoryLongName(std::span<const uint8_t> dirBuffer, size_t offset,
                               std::string& dest);

// For a live-looking file inside a deleted directory: true when the slot directly in
// front is a long-name slot carrying the checksum of the entry's intact name.
bool HasMatchingLongNameSlot(std::span<const uint8_t> dirBuffer, size_t offset);
