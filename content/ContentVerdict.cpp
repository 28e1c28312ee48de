#include "content/ContentVerdict.h"

std::string ContentVerdict::Text() const {
  switch (state) {
    case ContentState::kIntact: return "intact";
    case ContentState::kDamaged: return "damaged at byte " + std::to_string(offset);
    case ContentState::kNotChecked: break;
  }
  return "not checked";
}

const char* ContentVerdict::Word() const {
  switch (state) {
    case ContentState::kIntact: return "intact";
    case ContentState::kDamaged: return "damaged";
    case ContentState::kNotChecked: break;
  }
  return "notChecked";
}
