#include "platform/FileSystemProbe.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {
constexpr uint64_t kBlkidSectorBytes = 512;  // libblkid counts partition extents in these

// A descriptor and a libblkid probe over it, both released together.
class Probe {
 public:
  Probe(const std::string& path, uint64_t offset, uint64_t length) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return;
    probe_ = blkid_new_probe();
    if (probe_ != nullptr &&
        blkid_probe_set_device(probe_, fd_, static_cast<blkid_loff_t>(offset), static_cast<blkid_loff_t>(length)) != 0) {
      blkid_free_probe(probe_);
      probe_ = nullptr;
    }
  }
  ~Probe() {
    if (probe_ != nullptr) blkid_free_probe(probe_);
    if (fd_ >= 0) ::close(fd_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  blkid_probe Get() const { return probe_; }
  std::string Value(const char* name) const {
    const char* data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe_, name, &data, &length) != 0 || data == nullptr) return {};
    // The length counts the terminating NUL.
    return std::string(data, length > 0 && data[length - 1] == '\0' ? length - 1 : length);
  }

 private:
  int fd_ = -1;
  blkid_probe probe_ = nullptr;
};
}  // namespace

std::string FileSystemIdentity::Describe() const {
  if (IsFat()) return version.empty() ? std::string("FAT") : version;
  if (IsExFat()) return "exFAT";
  return type.empty() ? std::string("unknown data") : type;
}

std::optional<FileSystemIdentity> IdentifyFileSystem(const std::string& path, uint64_t offset, uint64_t length) {
  Probe probe(path, offset, length);
  if (probe.Get() == nullptr) return std::nullopt;
  blkid_probe_enable_superblocks(probe.Get(), 1);
  blkid_probe_set_superblocks_flags(probe.Get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID |
                                                     BLKID_SUBLKS_VERSION | BLKID_SUBLKS_SECTYPE);
  blkid_probe_enable_partitions(probe.Get(), 0);
  FileSystemIdentity identity;
  // 0: one file system found; 1: none; -2: several claim the range; -1: a read failed.
  if (blkid_do_safeprobe(probe.Get()) == 0) {
    identity.type = probe.Value("TYPE");
    identity.version = probe.Value("VERSION");
    identity.label = probe.Value("LABEL");
    identity.uuid = probe.Value("UUID");
  }
  return identity;
}

PartitionListing ListPartitions(const std::string& path) {
  PartitionListing listing;
  Probe probe(path, 0, 0);
  if (probe.Get() == nullptr) return listing;
  blkid_probe_enable_superblocks(probe.Get(), 0);
  blkid_probe_enable_partitions(probe.Get(), 1);
  blkid_probe_set_partitions_flags(probe.Get(), BLKID_PARTS_ENTRY_DETAILS);
  blkid_partlist list = blkid_probe_get_partitions(probe.Get());
  if (list == nullptr) return listing;
  blkid_parttable table = blkid_partlist_get_table(list);
  if (table == nullptr) return listing;
  const char* scheme = blkid_parttable_get_type(table);
  listing.scheme = scheme != nullptr ? scheme : "";
  const int count = blkid_partlist_numof_partitions(list);
  for (int i = 0; i < count; ++i) {
    blkid_partition partition = blkid_partlist_get_partition(list, i);
    if (partition == nullptr) continue;
    PartitionEntry entry;
    entry.number = blkid_partition_get_partno(partition);
    entry.offset = static_cast<uint64_t>(blkid_partition_get_start(partition)) * kBlkidSectorBytes;
    entry.length = static_cast<uint64_t>(blkid_partition_get_size(partition)) * kBlkidSectorBytes;
    entry.extended = blkid_partition_is_extended(partition) != 0;
    if (const char* guid = blkid_partition_get_type_string(partition); guid != nullptr) {
      entry.typeText = guid;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(blkid_partition_get_type(partition)) & 0xFFu);
      entry.typeText = hex;
    }
    listing.partitions.push_back(entry);
  }
  return listing;
}
