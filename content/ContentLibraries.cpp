#include "content/ContentLibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace {
// The names of the libraries' run-time packages (zlib1g, liblzma5, libmagic1).
constexpr const char* kZlib = "libz.so.1";
constexpr const char* kLzma = "liblzma.so.5";
constexpr const char* kMagic = "libmagic.so.1";

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  function = library != nullptr ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

// All of a library's functions, or none of them.
template <typename... Functions>
void ResolveAll(const char* file, std::pair<const char*, Functions*>... functions) {
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  (Resolve(library, functions.first, *functions.second), ...);
  if (((*functions.second != nullptr) && ...)) return;
  ((*functions.second = nullptr), ...);
}

ContentLibraries Load() {
  ContentLibraries l;
  ResolveAll(kZlib, std::pair{"crc32", &l.crc32}, std::pair{"inflateInit2_", &l.inflateInit2Versioned},
             std::pair{"inflate", &l.inflate}, std::pair{"inflateReset", &l.inflateReset},
             std::pair{"inflateEnd", &l.inflateEnd});
  ResolveAll(kLzma, std::pair{"lzma_stream_decoder", &l.lzmaStreamDecoder}, std::pair{"lzma_code", &l.lzmaCode},
             std::pair{"lzma_end", &l.lzmaEnd});
  ResolveAll(kMagic, std::pair{"magic_open", &l.magicOpen}, std::pair{"magic_load", &l.magicLoad},
             std::pair{"magic_buffer", &l.magicBuffer}, std::pair{"magic_close", &l.magicClose});
  return l;
}
}  // namespace

const ContentLibraries& ContentLibraries::Get() {
  static const ContentLibraries libraries = Load();
  return libraries;
}

int InflateInit2(const ContentLibraries& libraries, z_stream* stream, int windowBits) {
  if (!libraries.HasZlib()) return Z_VERSION_ERROR;
  return libraries.inflateInit2Versioned(stream, windowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
}
