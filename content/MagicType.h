#pragma once

#include <cstdint>
#include <span>
#include <string>

struct magic_set;

// libmagic's MIME type of a file's first bytes. One object holds one libmagic handle with
// its database loaded; it is not to be shared between threads.
class MagicType {
 public:
  MagicType();
  ~MagicType();
  MagicType(const MagicType&) = delete;
  MagicType& operator=(const MagicType&) = delete;

  // "image/jpeg", "text/plain", ...; "" when libmagic is not at hand or gives no answer.
  std::string Of(std::span<const uint8_t> bytes);

 private:
  magic_set* magic_ = nullptr;
};
