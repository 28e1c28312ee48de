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
  static QString Size(const DeletedEntry& record);
  // "good" when condition is 0, else "fair".
  static QString Chances(const DeletedEntry& record);
  static QString StartCluster(const DeletedEntry& record);
  // The status-bar prompt of the record at index: why a deleted file is "fair" although
  // its own clusters look free, and whether its first letter was inferred; "" when
  // neither.
  static QString StatusPrompt(const CDeletedEntryArray& entries, int32_t index);
};
