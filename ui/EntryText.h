#pragma once

#include <QString>

#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"

// How the views show the fields of a record. Names come from the volume: they are shown
// as plain text, with control characters and bidi overrides made visible.
class EntryText {
 public:
  static QString Name(const DeletedEntry& record);
  // The name as a tooltip: escaped so that Qt never takes it for rich text.
  static QString NameTooltip(const DeletedEntry& record);
  // The record's sizeText: the size in bytes, as the old list showed it.
  static QString Size(const DeletedEntry& record);
  // The size as people read it in a file manager: whole kilobytes rounded up, with the
  // locale's thousands separators ("1,234 KB"); an empty file is "0 KB".
  static QString SizeInKilobytes(const DeletedEntry& record);
  // The exact size for the tooltip: "1,234,567 bytes".
  static QString SizeTooltip(const DeletedEntry& record);
  // "good" when condition is 0, else "fair".
  static QString Chances(const DeletedEntry& record);
  static QString StartCluster(const DeletedEntry& record);
  // The status-bar prompt of the record at index: why a deleted file is "fair" although
  // its own clusters look free, and whether its first letter was inferred; "" when
  // neither.
  static QString StatusPrompt(const CDeletedEntryArray& entries, int32_t index);
  // The entry's last-modified time as the volume stores it (local time, no zone), as
  // "YYYY-MM-DD HH:MM"; empty when the entry holds no valid date.
  static QString Modified(const DeletedEntry& record);
  // The same time as one number that sorts in time order (0 when there is none).
  static qint64 ModifiedKey(const DeletedEntry& record);
};
