#pragma once

#include <lzma.h>
#include <magic.h>
#include <zlib.h>

// libmagic, zlib and liblzma, loaded the first time a content check needs them rather than
// when the program starts: a scan or recovery that checks nothing takes neither their
// address space nor their start-up time. A library that cannot be loaded leaves its
// functions null, and the checks that need it say so instead of checking.
struct ContentLibraries {
  // zlib
  decltype(&::crc32) crc32 = nullptr;
  decltype(&::inflateInit2_) inflateInit2Versioned = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateReset) inflateReset = nullptr;
  decltype(&::inflateEnd) inflateEnd = nullptr;
  // liblzma
  decltype(&::lzma_stream_decoder) lzmaStreamDecoder = nullptr;
  decltype(&::lzma_code) lzmaCode = nullptr;
  decltype(&::lzma_end) lzmaEnd = nullptr;
  // libmagic
  decltype(&::magic_open) magicOpen = nullptr;
  decltype(&::magic_load) magicLoad = nullptr;
  decltype(&::magic_buffer) magicBuffer = nullptr;
  decltype(&::magic_close) magicClose = nullptr;

  bool HasZlib() const { return crc32 != nullptr && inflateInit2Versioned != nullptr; }
  bool HasLzma() const { return lzmaCode != nullptr; }
  bool HasMagic() const { return magicOpen != nullptr; }

  // The libraries, loaded once for the process (from any thread).
  static const ContentLibraries& Get();
};

// zlib's inflateInit2 with the library as loaded: Z_VERSION_ERROR when zlib is not there.
int InflateInit2(const ContentLibraries& libraries, z_stream* stream, int windowBits);
