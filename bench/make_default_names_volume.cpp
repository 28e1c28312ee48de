// make-default-names-volume N OUT.img: writes a FAT16 volume whose directory "names" holds
// N deleted files under long names that cannot be file names on the host ("n/0001.txt"),
// so that each is recovered under a default name; a script times the recovery at several N.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <span>
#include <system_error>
#include <vector>

#include "fixtures/FatImageBuilder.h"

namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr uint32_t kMaxFiles = 20000;
// Three slots a file (two long-name slots and the entry), 64 slots a 2 KiB cluster.
constexpr uint32_t kSlotsPerCluster = 64;
constexpr uint32_t kSlotsPerFile = 3;

bool Write(uint32_t files, const std::string& path) {
  FatImageBuilder b(FatImageLayout::Fat16(262144, 4));
  const auto names = b.MakeDirectory(b.Root(), "names", files * kSlotsPerFile / kSlotsPerCluster + 2);
  if (!names) return false;
  uint32_t slot = 2;  // behind "." and ".."
  for (uint32_t i = 0; i < files; ++i) {
    const std::string number = std::to_string(1000000 + i);
    const std::string text = "file " + number;
    const std::vector<uint32_t> chain = b.AllocateChain(1);
    if (chain.empty() ||
        !b.WriteClusterData(chain.front(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
      return false;
    }
    b.SetFat(chain.front(), 0);  // the delete freed the chain
    // The short entry is plain, so that only the long name carries the "/"; its first
    // letter is the long name's, which the scan restores from it.
    const std::string name11 = "N" + number + "TXT";
    for (FatImageBuilder::Slot s :
         FatImageBuilder::LongNameSlots("n/" + number + ".txt", FatImageBuilder::ShortNameChecksum(name11))) {
      s[0] = FatImageBuilder::kDeletedMark;
      if (!b.WriteSlot(*names, slot++, s)) return false;
    }
    FatImageBuilder::Slot entry = FatImageBuilder::ShortEntry(name11, FatImageBuilder::kAttrArchive, chain.front(),
                                                               static_cast<uint32_t>(text.size()));
    entry[0] = FatImageBuilder::kDeletedMark;
    if (!b.WriteSlot(*names, slot++, entry)) return false;
  }
  return b.WriteTo(path);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-default-names-volume FILES OUT.img (FILES 1.." << kMaxFiles << ")\n";
    return kExitUsage;
  }
  const std::string count(argv[1]);
  uint32_t files = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), files);
  if (error != std::errc() || end != count.data() + count.size() || files == 0 || files > kMaxFiles) {
    std::cerr << "FILES must be a number from 1 to " << kMaxFiles << "\n";
    return kExitUsage;
  }
  if (!Write(files, argv[2])) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return kExitFailed;
  }
  return kExitOk;
}
