/*
 * Prints a recorded message box in readable form for test output, and reduces the recorded
 * messages to their texts in call order.
 */
#include "tests/support/DocumentDoubles.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, const ShownMessage& message) {
  return out << "{\"" << message.text << "\", " << (message.icon == MessageIcon::kWarning ? "warning" : "information")
             << "}";
}

std::vector<std::string> RecordingUser::Texts() const {
  std::vector<std::string> texts;
  for (const ShownMessage& message : messages) texts.push_back(message.text);
  return texts;
}
