/*
 * Appends names to one character block and finds them again by offset and length.
 */
#include "scan/RecordNames.h"

#include <limits>
#include <new>

RecordNames::Ref RecordNames::Add(std::string_view name) {
  if (name.size() > std::numeric_limits<uint32_t>::max() - chars_.size()) throw std::bad_alloc();
  const Ref ref{static_cast<uint32_t>(chars_.size()), static_cast<uint32_t>(name.size())};
  chars_.insert(chars_.end(), name.begin(), name.end());
  return ref;
}

std::string_view RecordNames::View(Ref ref) const {
  // Adding the two 32-bit fields instead could wrap and let a bad Ref through.
  if (ref.offset > chars_.size() || ref.length > chars_.size() - ref.offset) return {};
  return std::string_view(chars_.data() + ref.offset, ref.length);
}
