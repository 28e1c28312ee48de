/*
 * Hashes an open file in reads of up to 1 MiB and returns the digest as hex text. The running byte
 * count doubles as the offset for pread, so the descriptor's own position neither matters nor
 * moves. Calls share one static buffer and must not overlap on two threads.
 */
#include "cli/Sha256File.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {
constexpr size_t kReadBytes = size_t{1} << 20;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
}  // namespace

std::string Sha256OfFile(int fd, uint64_t& bytes) {
  bytes = 0;
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  // One buffer for the whole run, never zero-filled: a report hashes every file of it.
  static const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBytes]);
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.get(), kReadBytes, static_cast<off_t>(bytes));
    // An interrupted read has not advanced bytes, so the retry asks for the same offset.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(got)) != 1) return {};
    bytes += static_cast<uint64_t>(got);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: A7h becomes "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}
