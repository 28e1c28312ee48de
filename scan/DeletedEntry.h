#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/DirectoryEntry.h"

// What a record stands for.
constexpr int32_t ENTRY_DELETED_FILE = 2;
constexpr int32_t ENTRY_DIRECTORY = 3;
constexpr int32_t ENTRY_DELETED_DIR = 4;
constexpr int32_t ENTRY_FAILED = 6;
constexpr int32_t ENTRY_PLACEHOLDER = 42;

// Why a deleted file is "fair" beyond the one-file test: another deleted file or directory
// claims one of the clusters it would be recovered from, and the evidence favours that one.
constexpr uint8_t CONDITION_REASON_NONE = 0;
constexpr uint8_t CONDITION_REASON_DELETED_DIRECTORY = 1;  // the cluster holds a deleted directory's entries
constexpr uint8_t CONDITION_REASON_NEWER_FILE = 2;         // a deleted file written later claims it
constexpr uint8_t CONDITION_REASON_SAME_TIME_FILE = 3;     // a deleted file of the same times claims it

// How the first character of a deleted short name was found.
constexpr uint8_t FIRST_LETTER_AS_FOUND = 0;  // from the long-name slot, or "#", or never lost
constexpr uint8_t FIRST_LETTER_INFERRED = 1;  // from the names beside it in its directory

// Depths of the sentinel records.
constexpr int32_t DEPTH_LAST_DIRECTORY = -1;  // "last D": ends the directory tree
constexpr int32_t DEPTH_END_OF_LIST = -2;     // "scan2 d": ends the array

// 765 bytes of UTF-8 and the terminating NUL: a long name of 255 UTF-16 units, the
// format's limit, takes at most three bytes a unit.
constexpr size_t ENTRY_NAME_SIZE = 766;
constexpr size_t ENTRY_SIZE_TEXT_SIZE = 12;

// One finding of a scan: a deleted file, a deleted directory, a live directory on the
// way to them, or one of the fixed records. Plain data, copied by value.
struct DeletedEntry {
  uint8_t condition;                  // 0 "good", else "fair" (deleted files)
  char name[ENTRY_NAME_SIZE];         // display name, UTF-8, NUL-terminated
  uint8_t attributes;                 // the directory entry's attribute byte
  uint32_t startCluster;
  uint32_t startSector;               // first sector of startCluster (wraps for cluster 0)
  uint32_t fileSize;
  char sizeText[ENTRY_SIZE_TEXT_SIZE];  // fileSize in decimal, for deleted files
  int32_t depth;                      // 0 drive record, 1 root entries, ...; < 0 sentinels
  int32_t kind;                       // ENTRY_*
  int32_t holdsDeleted;               // directory: a deleted file was listed in or below it
  int32_t isEmpty;                    // directory: nothing was listed in or below it
  int32_t inFixedRoot;                // found in the root directory
  int32_t reserved;
  uint32_t dirStartSector;            // first sector of the directory it was found in
  uint32_t dirStartCluster;           // first cluster of that directory
  uint8_t rawEntry[DIR_ENTRY_SIZE];   // the directory entry as found (deleted entries)
  int32_t inDeletedDir;               // found inside a deleted directory
  // exFAT records only; 0 on FAT volumes. rawEntry then holds the set's file entry.
  uint32_t exFatFlags;                // RECORD_EXFAT_* bits
  uint64_t dataLength;                // the file's length (fileSize holds it cut to 32 bits)
  uint64_t validDataLength;           // bytes written to the file; those past it read as zeros
  uint8_t conditionReason;            // CONDITION_REASON_* (deleted files)
  uint8_t firstLetter;                // FIRST_LETTER_* (deleted entries)
  uint16_t reserved2;
  int32_t otherClaimant;              // with a condition reason: the favoured claimant's index
  uint32_t sharedCluster;             // with a condition reason: the first cluster both claim
};

// exFatFlags bits.
constexpr uint32_t RECORD_EXFAT = 0x01;                   // found on an exFAT volume
constexpr uint32_t RECORD_EXFAT_CHECKSUM_MATCHED = 0x02;  // the entry set's checksum held
constexpr uint32_t RECORD_EXFAT_NO_FAT_CHAIN = 0x04;      // the clusters are one contiguous run

static_assert(sizeof(DeletedEntry) == 896, "DeletedEntry is an 896-byte record");
static_assert(offsetof(DeletedEntry, startCluster) == 768);
static_assert(offsetof(DeletedEntry, rawEntry) == 824);
static_assert(offsetof(DeletedEntry, inDeletedDir) == 856);

// Template values of a scanner's templateRecord.
constexpr uint32_t TEMPLATE_START_SECTOR = 123456789;
constexpr uint32_t TEMPLATE_FILE_SIZE = 42;
constexpr uint32_t TEMPLATE_DIR_START = 42;
constexpr const char* TEMPLATE_SIZE_TEXT = "xxxxxxxxxx";

// A record holding the template values: kind ENTRY_PLACEHOLDER, start sector 123456789,
// sizes 42, size text "xxxxxxxxxx", the raw entry filled with fixed filler text.
DeletedEntry MakeTemplateRecord();
// Copies text into the record's name, cut to 765 bytes at a UTF-8 character boundary.
void SetEntryName(DeletedEntry& record, const char* text);
void SetEntryName(DeletedEntry& record, std::string_view text);
// Writes value as unsigned decimal into the record's sizeText.
void SetEntrySizeText(DeletedEntry& record, uint32_t value);
