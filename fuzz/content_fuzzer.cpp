// Fuzz target: the content check of a file's bytes. The first byte picks the file name (so
// the extension, and with it the format walked); the rest is the file. The check must end
// without a crash or a read past the bytes, in time bounded by their number, and always
// give a verdict that stands inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "content/ContentCheck.h"

namespace {
constexpr const char* kNames[] = {"a.jpg", "a.png",  "a.gif", "a.zip", "a.docx", "a.odt", "a.jar",
                                  "a.pdf", "a.wav",  "a.avi", "a.ogg", "a.mp3",  "a.mp4", "a.gz",
                                  "a.xz",  "a.txt",  "a.bin", "noextension"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static ContentCheck* check = new ContentCheck();  // libmagic's database loaded once
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const ContentVerdict verdict = check->CheckBytes(bytes, kNames[data[0] % kNameCount]);
  if (verdict.state == ContentState::kDamaged && verdict.offset > bytes.size()) {
    std::fprintf(stderr, "content_fuzzer: damage at %llu in a file of %zu bytes\n",
                 static_cast<unsigned long long>(verdict.offset), bytes.size());
    __builtin_trap();
  }
  return 0;
}
