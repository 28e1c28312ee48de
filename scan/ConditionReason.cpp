#include "scan/ConditionReason.h"

std::string ConditionReasonText(const DeletedEntry& record, std::string_view otherPath) {
  const std::string cluster = "cluster " + std::to_string(record.sharedCluster);
  switch (record.conditionReason) {
    case CONDITION_REASON_DELETED_DIRECTORY:
      return cluster + " holds the entries of the deleted directory " + std::string(otherPath);
    case CONDITION_REASON_NEWER_FILE:
      return cluster + " is also claimed by " + std::string(otherPath) + ", written later";
    case CONDITION_REASON_SAME_TIME_FILE:
      return cluster + " is also claimed by " + std::string(otherPath) + ", written at the same time";
    default:
      return {};
  }
}

const char* ConditionReasonWord(uint8_t reason) {
  switch (reason) {
    case CONDITION_REASON_DELETED_DIRECTORY: return "deletedDirectory";
    case CONDITION_REASON_NEWER_FILE: return "newerFile";
    case CONDITION_REASON_SAME_TIME_FILE: return "sameTimeFile";
    default: return nullptr;
  }
}

std::string_view FirstLetterText(const DeletedEntry& record) {
  return record.firstLetter == FIRST_LETTER_INFERRED ? "first letter inferred from the names beside it"
                                                     : std::string_view{};
}
