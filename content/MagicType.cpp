#include "content/MagicType.h"

#include <algorithm>

#include "content/ContentLibraries.h"

namespace {
// libmagic looks at the start of a file; more only slows down its text tests.
constexpr size_t kBytesLookedAt = 16 << 10;
}  // namespace

MagicType::MagicType() {
  const ContentLibraries& m = ContentLibraries::Get();
  if (!m.HasMagic()) return;
  // Compressed files are named as such, not looked into; the checks that read whole files
  // (tar, CDF, ELF, JSON, CSV) are left out, as none of them decides a format checked here.
  magic_ = m.magicOpen(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_TAR | MAGIC_NO_CHECK_CDF |
                      MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_JSON | MAGIC_NO_CHECK_CSV | MAGIC_ERROR);
  if (magic_ != nullptr && m.magicLoad(magic_, nullptr) != 0) {
    m.magicClose(magic_);
    magic_ = nullptr;
  }
}

MagicType::~MagicType() {
  if (magic_ != nullptr) ContentLibraries::Get().magicClose(magic_);
}

std::string MagicType::Of(std::span<const uint8_t> bytes) {
  if (magic_ == nullptr || bytes.empty()) return {};
  const char* type = ContentLibraries::Get().magicBuffer(magic_, bytes.data(), std::min(bytes.size(), kBytesLookedAt));
  return type != nullptr ? std::string(type) : std::string();
}
