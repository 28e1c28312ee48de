/*
 * Checks a FAT image builder against four independent witnesses: fsck.fat and mtools, mkfs.fat's
 * own output, hand-worked byte patterns, and a bundled sample volume with its manifest. Most tests
 * follow one path: a layout goes into a Builder, files, directories or raw FAT entries are
 * written, and then slots, FAT entries and cluster bytes are read back through the builder or from
 * the built image. Tables of named rows drive the parameterized suites, and the row name becomes
 * the test name. Where an outside tool is needed, the image is written to a temporary directory
 * and handed to RealImage. The deletion tests look at what stays behind as well as what goes,
 * since names, sizes and data have to survive a delete.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/Fnv1aHash.h"
#include "fixtures/SampleVolume.h"
#include "fixtures/SeededContent.h"
#include "format/LittleEndian.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

using Builder = FatImageBuilder;

// Counted from the start of the FSInfo sector, not of the image, so users add the byte position of
// that sector.
constexpr size_t kFsInfoFreeCountOffset = 488;

// The terminating zero of a literal is not included, so Bytes("x") is one byte long.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Every case table row prints as its name in failure messages.
template <typename Case>
  requires requires(const Case& c) { std::string_view(c.name); }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case types. The constraint keeps it away from types without a usable name member, such as
// LiveFile.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Only ASCII letters change. The bytes of UTF-8 sequences fall outside A to Z and pass through, so
// a name with umlauts stays intact.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Built images as Debian's fsck.fat and mtools see them.

struct LayoutCase {
  const char* name;
  FatImageLayout layout;
  bool mtoolsReads;  // mtools takes a FAT32 volume below 65525 clusters for FAT16
};

// Exercises what the standard floppy layout cannot: clusters larger than a sector, and a single
// FAT, where the loops over fatCount run just once. Fields not set here keep the defaults of
// FatImageLayout.
FatImageLayout HalfFloppyOneFat() {
  FatImageLayout layout;
  layout.totalSectors = 1440;
  layout.sectorsPerCluster = 2;
  layout.rootEntryCount = 112;
  layout.fatCount = 1;
  layout.media = 0xF9;
  return layout;
}

// DeleteTest picks rows out of this table by index, so inserting or moving a row changes which
// layouts it runs on. The last row cannot have more than 9984 clusters, because it has only that
// many sectors of one cluster each, hence its false flag.
const LayoutCase kLayouts[] = {
    {"Fat12Floppy", FatImageLayout::Floppy144(), true},
    {"Fat12TwoSectorClustersOneFat", HalfFloppyOneFat(), true},
    {"Fat16", FatImageLayout::Fat16(32768, 4), true},
    {"Fat32", FatImageLayout::Fat32(80000), true},
    {"Fat32Sector4096", FatImageLayout::Fat32(9984, 1, 4096), false},
};

class BuiltImageTest : public testing::TestWithParam<LayoutCase> {};

struct LiveFile {
  std::string target;  // mtools path
  std::vector<uint8_t> contents;
};

// The same sequence runs on every layout, so all sizes are given relative to the cluster size.
// Each file added and kept is also recorded in live, which later drives the comparison through
// mtools.
TEST_P(BuiltImageTest, RealToolsAcceptItAndReadBackWhatWasAdded) {
  Builder b(GetParam().layout);
  ASSERT_TRUE(b.valid());
  const uint32_t cluster = b.bytesPerCluster();
  std::vector<LiveFile> live;
  // ASSERT_TRUE inside the lambda leaves only the lambda, not the test. A failed add is reported
  // and kept out of live, and the test goes on with the next file.
  const auto add = [&](Builder::Directory dir, const std::string& dirTarget,
                       const std::string& name, std::vector<uint8_t> contents) {
    const auto file = b.AddFile(dir, name, contents);
    ASSERT_TRUE(file) << name;
    // The contents are moved only after AddFile has been given them; the other order would add an
    // emptied vector.
    live.push_back({dirTarget + "/" + name, std::move(contents)});
  };

  add(b.Root(), "::", "AUTOEXEC.BAT", Bytes("@ECHO OFF\r\n"));
  // Needs four clusters, the last holding only 17 bytes, so a wrong round-up or a wrong file size
  // shows when the file is read back.
  add(b.Root(), "::", "Long name with spaces.txt", SeededContent(3 * cluster + 17, 1));
  add(b.Root(), "::", "empty.dat", {});
  const auto sub = b.MakeDirectory(b.Root(), "Sub Folder");
  ASSERT_TRUE(sub);
  const auto inner = b.MakeDirectory(*sub, "INNER");
  ASSERT_TRUE(inner);
  // Exactly one cluster long, the boundary at which a careless round-up would allocate a second
  // one.
  add(*inner, "::/Sub Folder/INNER", "Ünïcödé näme.bin", SeededContent(cluster, 2));
  // More entries than one cluster holds: the directory grows a second cluster.
  const uint32_t perCluster = cluster / 32;
  for (uint32_t i = 0; i < perCluster; ++i) {
    // Five digits and an upper-case extension make a plain short name, so each file takes one
    // slot. With 512-byte clusters that is 16 files, plus the two dot entries and INNER: 19 slots,
    // where one cluster holds 16.
    add(*sub, "::/Sub Folder", std::to_string(10000 + i).append(".TXT"),
        Bytes("entry " + std::to_string(i)));
  }
  EXPECT_GT(b.SlotCount(*sub), perCluster);
  // A fragmented file laid backwards over a gap that a second file holds.
  const std::vector<uint32_t> run = b.AllocateChain(4);
  ASSERT_EQ(run.size(), 4u);
  // The chain was allocated only to learn four free cluster numbers. Zeroing the entries frees
  // them again, which is needed because AddFileInClusters refuses clusters that are in use.
  for (const uint32_t c : run) ASSERT_TRUE(b.SetFat(c, 0));
  // Five bytes short of three clusters, so it needs exactly the three that are listed; a list of
  // the wrong length is refused.
  const std::vector<uint8_t> fragmented = SeededContent(3 * cluster - 5, 3);
  // The contents start in run[3], go on in run[0] and end in run[2], while run[1] stays free for
  // GAP.BIN. Only a reader that follows the FAT gets the bytes back in order.
  ASSERT_TRUE(b.AddFileInClusters(b.Root(), "FRAG.BIN", fragmented, {run[3], run[0], run[2]}));
  live.push_back({"::/FRAG.BIN", fragmented});
  const std::vector<uint8_t> gap = SeededContent(cluster, 4);
  ASSERT_TRUE(b.AddFileInClusters(b.Root(), "GAP.BIN", gap, {run[1]}));
  live.push_back({"::/GAP.BIN", gap});
  // Deleted things leave nothing that fsck.fat would reclaim or mtools would list.
  const auto gone = b.AddFile(b.Root(), "gone file.txt", SeededContent(2 * cluster, 5));
  ASSERT_TRUE(gone);
  ASSERT_TRUE(b.Delete(b.Root(), gone->slotIndex));
  const auto doomed = b.MakeDirectory(b.Root(), "Doomed");
  ASSERT_TRUE(doomed);
  const auto doomedInner = b.MakeDirectory(*doomed, "deeper");
  ASSERT_TRUE(doomedInner);
  ASSERT_TRUE(b.AddFile(*doomedInner, "lost.txt", "lost"));
  ASSERT_TRUE(b.AddFile(*doomed, "ALSO.TXT", "also"));
  // Takes the whole subtree in one call. If a chain below it stayed allocated, no entry would lead
  // to it any more and fsck.fat would report lost clusters.
  ASSERT_TRUE(b.DeleteTree(b.Root(), doomed->slotIndex));

  TempDir temp;
  const RealImage image((temp / "built.img").string());
  ASSERT_TRUE(b.WriteTo(image.path()));
  // Shows that the file on disk and the image in memory are the same bytes, so tests that look
  // only at Build() also speak for written files.
  EXPECT_EQ(ReadFileBytes(image.path()), b.Build());
  EXPECT_TRUE(image.CheckedClean());
  // The fsck.fat check above has already run for this layout; only the mtools part is skipped.
  if (!GetParam().mtoolsReads) return;

  for (const LiveFile& file : live) {
    std::vector<uint8_t> readBack;
    ASSERT_TRUE(image.ReadFile(file.target, &readBack));
    EXPECT_EQ(readBack, file.contents) << file.target;
  }
  std::string rootListing;
  ASSERT_TRUE(image.List("::/", &rootListing));
  EXPECT_NE(rootListing.find("Long name with spaces.txt"), std::string::npos) << rootListing;
  EXPECT_NE(rootListing.find("Sub Folder"), std::string::npos) << rootListing;
  // The listing is lowered first, so a leftover would be found whether mtools shows it by its
  // upper-case short name or by its long name.
  EXPECT_EQ(Lower(rootListing).find("gone"), std::string::npos) << rootListing;
  EXPECT_EQ(Lower(rootListing).find("doomed"), std::string::npos) << rootListing;
  std::string innerListing;
  ASSERT_TRUE(image.List("::/Sub Folder/INNER", &innerListing));
  EXPECT_NE(innerListing.find("Ünïcödé näme.bin"), std::string::npos) << innerListing;
}

INSTANTIATE_TEST_SUITE_P(Layouts, BuiltImageTest, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// A delete as a real driver does it.

class DeleteTest : public testing::TestWithParam<LayoutCase> {};

// The deleted file sits between two live ones, so damage to a neighbouring slot or chain on either
// side is noticed. The slots are read before the delete to have something to compare with.
TEST_P(DeleteTest, MarksEntryAndSlotsFreesChainKeepsData) {
  Builder b(GetParam().layout);
  ASSERT_TRUE(b.valid());
  // One byte short of three full clusters: three are allocated, and the last comparison below
  // covers one byte less than a cluster.
  const std::vector<uint8_t> data = SeededContent(3 * b.bytesPerCluster() - 1, 9);
  const auto before = b.AddFile(b.Root(), "KEEP.TXT", "kept");
  const auto file = b.AddFile(b.Root(), "Deleted long name.txt", data);  // two long-name slots
  const auto after = b.AddFile(b.Root(), "After.txt", "after");
  ASSERT_TRUE(before && file && after);
  ASSERT_EQ(file->clusters.size(), 3u);
  const auto shortBefore = b.ReadSlot(b.Root(), file->slotIndex);
  const auto slot2Before = b.ReadSlot(b.Root(), file->slotIndex - 2);
  ASSERT_TRUE(shortBefore && slot2Before);
  // The 21 characters of the name need two slots of 13. The slot with the end of the name comes
  // first on disk and carries its number with the last-slot flag: 2 + 0x40 = 0x42.
  ASSERT_EQ((*slot2Before)[0], 0x42);

  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));

  const auto shortAfter = b.ReadSlot(b.Root(), file->slotIndex);
  EXPECT_EQ((*shortAfter)[0], Builder::kDeletedMark);
  // Only the first byte may change. The rest of the entry, including the size and the first
  // cluster, is what allows a deleted file to be found again.
  EXPECT_TRUE(std::equal(shortAfter->begin() + 1, shortAfter->end(), shortBefore->begin() + 1));
  for (const uint32_t back : {1u, 2u}) {
    const auto slot = b.ReadSlot(b.Root(), file->slotIndex - back);
    EXPECT_EQ((*slot)[0], Builder::kDeletedMark) << back;
    EXPECT_EQ((*slot)[11], Builder::kAttrLongName) << back;
    // The checksum is computed from the name as it was before the delete. Taken from the deleted
    // entry it would differ, because the first character has been overwritten there.
    EXPECT_EQ((*slot)[13], Builder::ShortNameChecksum(std::string(shortBefore->begin(),
                                                                  shortBefore->begin() + 11)));
  }
  // The neighbours' entries are untouched.
  EXPECT_EQ((*b.ReadSlot(b.Root(), before->slotIndex))[0], 'K');
  // After.txt has lower-case letters, so a long-name slot precedes its short entry. One slot is
  // enough, which makes its first byte 1 + 0x40 = 0x41.
  EXPECT_EQ((*b.ReadSlot(b.Root(), after->slotIndex - 1))[0], 0x41);
  size_t offset = 0;
  for (const uint32_t c : file->clusters) {
    for (uint8_t copy = 0; copy < b.layout().fatCount; ++copy) {
      // Every copy is checked on its own, since Fat() reads just one of them and would hide a copy
      // that was left out of the delete.
      EXPECT_EQ(b.FatInCopy(copy, c), 0u) << "cluster " << c << " copy " << int{copy};
    }
    const auto bytes = b.ClusterBytes(c);
    // The last cluster is compared only up to the end of the file; the bytes behind it are not
    // part of the contents.
    const size_t part = std::min<size_t>(bytes.size(), data.size() - offset);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part),
                           data.begin() + static_cast<std::ptrdiff_t>(offset)));
    offset += part;
  }
  // The contents fit in one cluster, so the first FAT entry is also the end of the chain.
  EXPECT_EQ(b.Fat(before->firstCluster), b.endOfChain());
  EXPECT_EQ(b.Fat(after->firstCluster), b.endOfChain());
  // A second delete of the same entry is refused.
  EXPECT_FALSE(b.Delete(b.Root(), file->slotIndex));
}

// One layout for each FAT type: rows 0, 2 and 3 are FAT12, FAT16 and FAT32.
INSTANTIATE_TEST_SUITE_P(Layouts, DeleteTest,
                         testing::Values(kLayouts[0], kLayouts[2], kLayouts[3]),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds two nested directories with a file in each, deletes only the top one by its slot, and
// then walks the old directories through the Directory values taken beforehand. On this layout a
// cluster is 512 bytes, so the files occupy two and three clusters.
TEST(DeleteTreeTest, MarksEverythingBelowAndFreesEveryChain) {
  Builder b(FatImageLayout::Floppy144());
  const auto top = b.MakeDirectory(b.Root(), "Old Stuff");
  ASSERT_TRUE(top);
  const auto inner = b.MakeDirectory(*top, "inner dir");
  ASSERT_TRUE(inner);
  const auto a = b.AddFile(*top, "letter one.txt", SeededContent(700, 1));
  const auto c = b.AddFile(*inner, "C.TXT", SeededContent(1500, 2));
  ASSERT_TRUE(a && c);
  const auto keep = b.AddFile(b.Root(), "KEEP.TXT", "kept");
  ASSERT_TRUE(keep);

  ASSERT_TRUE(b.DeleteTree(b.Root(), top->slotIndex));

  // Every slot in use below the tree is deleted except the dot entries.
  for (const Builder::Directory dir : {*top, *inner}) {
    // The dot entries stay as they were, which is why the slot loop below starts at 2.
    EXPECT_EQ((*b.ReadSlot(dir, 0))[0], '.');
    EXPECT_EQ((*b.ReadSlot(dir, 1))[0], '.');
    for (uint32_t i = 2; i < b.SlotCount(dir); ++i) {
      const uint8_t first = (*b.ReadSlot(dir, i))[0];
      // A first byte of 0 marks the end of the directory; no slot after it has been used.
      if (first == 0) break;
      EXPECT_EQ(first, Builder::kDeletedMark) << "dir " << dir.cluster << " slot " << i;
    }
  }
  EXPECT_EQ((*b.ReadSlot(b.Root(), top->slotIndex))[0], Builder::kDeletedMark);
  // "Old Stuff" fits in one long-name slot, directly before the short entry.
  EXPECT_EQ((*b.ReadSlot(b.Root(), top->slotIndex - 1))[0], Builder::kDeletedMark);
  std::vector<uint32_t> freed = {top->cluster, inner->cluster};
  freed.insert(freed.end(), a->clusters.begin(), a->clusters.end());
  freed.insert(freed.end(), c->clusters.begin(), c->clusters.end());
  for (const uint32_t cluster : freed) EXPECT_EQ(b.Fat(cluster), 0u) << cluster;
  EXPECT_EQ(b.Fat(keep->firstCluster), b.endOfChain());
  EXPECT_EQ((*b.ReadSlot(b.Root(), keep->slotIndex))[0], 'K');
}

// A walk that simply followed the FAT would not end here. The directory must count each cluster
// once, at 16 slots per 512-byte cluster: length 100 gives 1600 slots, so index 1599 can be read
// and 1600 cannot. Length 1 is the cluster that links to itself.
TEST(DirectoryChainTest, LoopedChainEndsTheDirectory) {
  for (const uint32_t length : {1u, 100u}) {
    SCOPED_TRACE(length);
    Builder b(FatImageLayout::Floppy144());
    const auto dir = b.MakeDirectory(b.Root(), "LOOP", length);
    ASSERT_TRUE(dir);
    // The sum finds the last cluster only if the directory's clusters are consecutive, which this
    // test counts on for a directory made on a fresh volume.
    ASSERT_TRUE(b.SetFat(dir->cluster + length - 1, dir->cluster));  // last links to first
    EXPECT_EQ(b.SlotCount(*dir), length * 16);
    EXPECT_TRUE(b.ReadSlot(*dir, length * 16 - 1));
    EXPECT_FALSE(b.ReadSlot(*dir, length * 16));
    // Adding an entry also searches the chain for a free slot, so it has to stop at the loop as
    // well.
    EXPECT_TRUE(b.AddFile(*dir, "A.TXT", "a"));
  }
}

// ---------------------------------------------------------------------------------------
// FAT entries as bytes.

struct FatEncodingCase {
  const char* name;
  FatImageLayout layout;
  // The order matters for FAT12, where two neighbouring entries share a byte and the second write
  // must keep the half that belongs to the first.
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // cluster, value, in write order
  size_t byteOffset;                                   // into each FAT copy
  std::vector<uint8_t> expected;
};

// A FAT12 entry n starts at byte n * 3 / 2, so entries 4 and 5 share the bytes from 6 on. 0xABC
// gives BC and the low half A of byte 7; 0x123 gives the high half 3 of byte 7 and then 12,
// together BC 3A 12. The same bytes are expected in either write order. FAT16 and FAT32 entries
// are plain little-endian numbers.
const FatEncodingCase kFatEncodings[] = {
    {"Fat12MediaAndTwoLinks", FatImageLayout::Floppy144(), {{2, 0x003}, {3, 0x004}}, 0,
     {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00}},
    {"Fat12OddEntryAfterEven", FatImageLayout::Floppy144(), {{4, 0xABC}, {5, 0x123}}, 6,
     {0xBC, 0x3A, 0x12}},
    {"Fat12EvenEntryAfterOdd", FatImageLayout::Floppy144(), {{5, 0x123}, {4, 0xABC}}, 6,
     {0xBC, 0x3A, 0x12}},
    {"Fat12EndOfChainOnOdd", FatImageLayout::Floppy144(), {{3, 0xFFF}}, 3, {0x00, 0xF0, 0xFF}},
    {"Fat16MediaAndLink", FatImageLayout::Fat16(32768), {{2, 0xABCD}}, 0,
     {0xF8, 0xFF, 0xFF, 0xFF, 0xCD, 0xAB}},
    {"Fat32MediaRootAndLink", FatImageLayout::Fat32(80000), {{3, 0x0ABCDEF1}}, 0,
     {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xF1, 0xDE, 0xBC,
      0x0A}},
};

class FatEncodingTest : public testing::TestWithParam<FatEncodingCase> {};

TEST_P(FatEncodingTest, EntriesPackIntoEveryCopyAndReadBack) {
  const FatEncodingCase& c = GetParam();
  Builder b(c.layout);
  for (const auto& [cluster, value] : c.entries) ASSERT_TRUE(b.SetFat(cluster, value));
  const std::vector<uint8_t> image = b.Build();
  for (uint8_t copy = 0; copy < b.layout().fatCount; ++copy) {
    // Widened to size_t before multiplying. FAT starts are counted in sectors, while byteOffset
    // counts bytes inside the copy.
    const size_t start = size_t{b.fatStart(copy)} * b.layout().bytesPerSector + c.byteOffset;
    const std::vector<uint8_t> got(image.begin() + static_cast<std::ptrdiff_t>(start),
                                   image.begin() + static_cast<std::ptrdiff_t>(start + c.expected.size()));
    EXPECT_EQ(got, c.expected) << "copy " << int{copy};
  }
  for (const auto& [cluster, value] : c.entries) EXPECT_EQ(b.Fat(cluster), value);
}

INSTANTIATE_TEST_SUITE_P(Entries, FatEncodingTest, testing::ValuesIn(kFatEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FatCopyTest, ReadsTheActiveCopyOnlyWhenNotMirrored) {
  struct Row {
    uint16_t extFlags;
    uint32_t expected;  // Fat(5) after only copy 1 was given 7
  };
  // Bit 7 of the flags turns mirroring off, and only then do the low bits name the active copy.
  // 0x0081 therefore reads copy 1 and sees 7, while 0x0001 has bit 7 clear, so its copy number is
  // ignored and copy 0 still gives 0.
  for (const Row row : {Row{0x0000, 0}, Row{0x0081, 7}, Row{0x0001, 0}}) {
    SCOPED_TRACE(row.extFlags);
    FatImageLayout layout = FatImageLayout::Fat32(80000);
    layout.extFlags = row.extFlags;
    Builder b(layout);
    ASSERT_TRUE(b.SetFatInCopy(1, 5, 7));
    EXPECT_EQ(b.FatInCopy(0, 5), 0u);
    EXPECT_EQ(b.Fat(5), row.expected);
    EXPECT_EQ(le16(b.Build(), 40), row.extFlags);
  }
}

// ---------------------------------------------------------------------------------------
// The boot sector against mkfs.fat's for the same layout.

struct MkfsCase {
  const char* name;
  FatImageLayout layout;
  // Has to describe the same geometry as layout, or the comparison fails for a reason that is not
  // the builder's. The -a switch turns off mkfs.fat's alignment of its structures, which could
  // otherwise move the FATs and the data area.
  std::vector<std::string> mkfsArgs;
};

const MkfsCase kMkfsCases[] = {
    {"Fat12Floppy", FatImageLayout::Floppy144(),
     {"-s", "1", "-r", "224", "-f", "2", "-R", "1", "-M", "0xF0", "-a"}},
    {"Fat16", FatImageLayout::Fat16(32768, 4),
     {"-s", "4", "-r", "512", "-R", "1", "-M", "0xF8", "-a"}},
    {"Fat32", FatImageLayout::Fat32(80000), {"-s", "1", "-R", "32", "-a"}},
    {"Fat32Sector4096", FatImageLayout::Fat32(9984, 1, 4096),
     {"-S", "4096", "-s", "1", "-R", "32", "-a"}},
};

class MkfsGeometryTest : public testing::TestWithParam<MkfsCase> {};

// Formats an empty file of the same size with mkfs.fat and compares chosen fields rather than
// whole images, so boot code and other free-form bytes may differ.
TEST_P(MkfsGeometryTest, BootSectorFieldsAndFatStartMatchMkfs) {
  const MkfsCase& c = GetParam();
  const Builder b(c.layout);
  ASSERT_TRUE(b.valid());
  TempDir temp;
  const RealImage real((temp / "mkfs.img").string());
  const uint64_t size = uint64_t{c.layout.totalSectors} * c.layout.bytesPerSector;
  ASSERT_TRUE(real.Format(c.layout.type, size, c.mkfsArgs));
  const std::vector<uint8_t> theirs = ReadFileBytes(real.path());
  const std::vector<uint8_t> ours = b.Build();
  ASSERT_EQ(theirs.size(), ours.size());

  struct Field {
    const char* name;
    size_t offset;
    size_t width;
  };
  // These fields lie at the same offsets for every FAT type. From offset 36 on FAT32 has its own
  // arrangement, so the volume id, for example, is at 67 there and at 39 otherwise.
  std::vector<Field> fields = {
      {"bytes per sector", 11, 2}, {"sectors per cluster", 13, 1}, {"reserved", 14, 2},
      {"FAT count", 16, 1},        {"root entries", 17, 2},        {"media", 21, 1},
      {"sectors per FAT 16", 22, 2}, {"signature", 510, 2},
  };
  if (c.layout.type == FatType::kFat32) {
    fields.insert(fields.end(), {{"sectors per FAT 32", 36, 4}, {"ext flags", 40, 2},
                                 {"root cluster", 44, 4}, {"FSInfo sector", 48, 2},
                                 {"backup boot", 50, 2}, {"signature 29h", 66, 1},
                                 {"volume id", 67, 4}, {"type text", 82, 8}});
  } else {
    fields.insert(fields.end(), {{"signature 29h", 38, 1}, {"volume id", 39, 4},
                                 {"type text", 54, 8}});
  }
  // 512 bytes are enough even with 4096-byte sectors, because all compared fields, including the
  // signature at 510, lie below that limit.
  const std::span<const uint8_t> theirBoot(theirs.data(), 512);
  const std::span<const uint8_t> ourBoot(ours.data(), 512);
  for (const Field& field : fields) {
    EXPECT_TRUE(std::equal(ourBoot.begin() + static_cast<std::ptrdiff_t>(field.offset),
                           ourBoot.begin() + static_cast<std::ptrdiff_t>(field.offset + field.width),
                           theirBoot.begin() + static_cast<std::ptrdiff_t>(field.offset)))
        << field.name;
  }
  // mkfs.fat keeps a small FAT32 count at offset 19; FAT32 readers take offset 32 only, so
  // the builder always writes it there. The count itself must agree.
  const auto total = [](std::span<const uint8_t> boot) {
    // A zero at offset 19 means that the count is in the 32-bit field. 9984 fits in 16 bits and
    // may stand in either place, while 80000 fits only at offset 32.
    return le16(boot, 19) != 0 ? uint32_t{le16(boot, 19)} : le32(boot, 32);
  };
  EXPECT_EQ(total(ourBoot), total(theirBoot));
  if (c.layout.type == FatType::kFat32) {
    EXPECT_EQ(le16(ourBoot, 19), 0);
  }
  // The first FAT entries (media byte, end marks) in the first sector of every copy.
  const size_t bps = c.layout.bytesPerSector;
  // Covers entries 0 and 1: four bytes each on FAT32 and two each on FAT16. On FAT12 they take
  // three bytes, so the fourth already belongs to entry 2, which is free on an empty volume.
  const size_t entryBytes = c.layout.type == FatType::kFat32 ? 8 : 4;
  for (uint8_t copy = 0; copy < c.layout.fatCount; ++copy) {
    const size_t start = size_t{b.fatStart(copy)} * bps;
    EXPECT_TRUE(std::equal(ours.begin() + static_cast<std::ptrdiff_t>(start),
                           ours.begin() + static_cast<std::ptrdiff_t>(start + entryBytes),
                           theirs.begin() + static_cast<std::ptrdiff_t>(start)))
        << "FAT copy " << int{copy};
  }
  if (c.layout.type == FatType::kFat32) {
    // FSInfo is in sector 1, so the count is one sector further in: at byte 1000 with 512-byte
    // sectors and at 4584 with 4096-byte ones.
    EXPECT_EQ(le32(ours, kFsInfoFreeCountOffset + bps),
              le32(theirs, kFsInfoFreeCountOffset + bps));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MkfsGeometryTest, testing::ValuesIn(kMkfsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Refusals: out-of-range calls fail and leave the image as it was.

struct RefusalCase {
  const char* name;
  std::function<bool(Builder&, const Builder::FileInfo&)> call;  // true = it was refused
};

// Most rows use the first value outside the range on the 1.44 MB floppy: slot 224 of a root with
// 224 entries, copy 2 where there are copies 0 and 1, 0x1000 where FAT12 has 12 bits, two bytes at
// the last offset 1474559. Calls that return a list signal a refusal by an empty one.
const RefusalCase kRefusals[] = {
    {"SetFatAtClusterLimit", [](Builder& b, auto&) { return !b.SetFat(b.clusterLimit(), 0); }},
    {"SetFatInMissingCopy", [](Builder& b, auto&) { return !b.SetFatInCopy(2, 2, 0); }},
    {"Fat12ValueTooWide", [](Builder& b, auto&) { return !b.SetFat(2, 0x1000); }},
    {"ReadFatAtClusterLimit", [](Builder& b, auto&) { return !b.Fat(b.clusterLimit()); }},
    {"ChainWithClusterOne", [](Builder& b, auto&) { return !b.Chain({5, 1}); }},
    {"ChainPastLimit", [](Builder& b, auto&) { return !b.Chain({5, b.clusterLimit()}); }},
    {"AllocateMoreThanFree",
     [](Builder& b, auto&) { return b.AllocateChain(b.clusterLimit()).empty(); }},
    {"AllocateNothing", [](Builder& b, auto&) { return b.AllocateChain(0).empty(); }},
    {"WriteDataIntoClusterOne",
     [](Builder& b, auto&) { return !b.WriteClusterData(1, Bytes("x")); }},
    {"WriteDataAtClusterLimit",
     [](Builder& b, auto&) { return !b.WriteClusterData(b.clusterLimit(), Bytes("x")); }},
    {"ClusterBytesOfClusterZero", [](Builder& b, auto&) { return b.ClusterBytes(0).empty(); }},
    {"WriteSlotPastFixedRoot",
     [](Builder& b, auto&) { return !b.WriteSlot(b.Root(), 224, Builder::Slot{}); }},
    {"ReadSlotPastFixedRoot", [](Builder& b, auto&) { return !b.ReadSlot(b.Root(), 224); }},
    {"WriteSlotInFreeCluster",
     [](Builder& b, auto&) { return !b.WriteSlot({b.clusterLimit(), 0}, 0, Builder::Slot{}); }},
    {"DeleteEmptySlot", [](Builder& b, auto&) { return !b.Delete(b.Root(), 100); }},
    {"DeletePastRoot", [](Builder& b, auto&) { return !b.Delete(b.Root(), 5000); }},
    {"DeleteTreeOfAFile",
     [](Builder& b, const auto& f) { return !b.DeleteTree(b.Root(), f.slotIndex); }},
    {"DuplicateName", [](Builder& b, auto&) { return !b.AddFile(b.Root(), "FILE.TXT", "x"); }},
    {"DuplicateNameOtherCase",
     [](Builder& b, auto&) { return !b.AddFile(b.Root(), "file.txt", "x"); }},
    {"NameWithSlash", [](Builder& b, auto&) { return !b.AddFile(b.Root(), "a/b", "x"); }},
    {"NameDotDot", [](Builder& b, auto&) { return !b.MakeDirectory(b.Root(), ".."); }},
    {"NameTooLong",
     [](Builder& b, auto&) { return !b.AddFile(b.Root(), std::string(256, 'a'), "x"); }},
    {"FileBiggerThanVolume",
     [](Builder& b, auto&) {
       // As large as the whole image, so it cannot fit beside the boot sector, the FATs and the
       // root directory.
       return !b.AddFile(b.Root(), "BIG.BIN", std::vector<uint8_t>(1474560));
     }},
    {"ClustersInUse",
     [](Builder& b, const auto& f) {
       // The cluster belongs to FILE.TXT, which the test adds before it makes the call.
       return !b.AddFileInClusters(b.Root(), "X.BIN", Bytes("x"), {f.firstCluster});
     }},
    {"ClustersMiscounted",
     [](Builder& b, auto&) { return !b.AddFileInClusters(b.Root(), "X.BIN", Bytes("x"), {}); }},
    {"AddFileAtPastRoot",
     [](Builder& b, auto&) { return !b.AddFileAt(b.Root(), 224, "X.TXT", Bytes("x")); }},
    {"PokeBootAcrossSectorEnd",
     [](Builder& b, auto&) { return !b.PokeBoot(510, std::vector<uint8_t>(3)); }},
    {"SetBoot32AcrossSectorEnd", [](Builder& b, auto&) { return !b.SetBoot32(509, 1); }},
    {"PokeAcrossImageEnd",
     [](Builder& b, auto&) { return !b.Poke(1474559, std::vector<uint8_t>(2)); }},
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// FILE.TXT is there for the rows that need an existing name, slot or cluster. Comparing hashes of
// the whole built image shows that a refused call did not leave half of its work behind, such as a
// chain allocated before the name was rejected.
TEST_P(RefusalTest, IsRefusedAndChangesNothing) {
  Builder b(FatImageLayout::Floppy144());
  const auto file = b.AddFile(b.Root(), "FILE.TXT", "contents");
  ASSERT_TRUE(file);
  const uint64_t before = Fnv1a64(b.Build());
  EXPECT_TRUE(GetParam().call(b, *file));
  EXPECT_EQ(Fnv1a64(b.Build()), before);
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixedRootTest, FullRootRefusesMoreEntries) {
  FatImageLayout layout = FatImageLayout::Floppy144();
  layout.rootEntryCount = 16;  // one sector
  Builder b(layout);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(b.AddFile(b.Root(), std::to_string(i).append(".TXT"), "x"));
  EXPECT_FALSE(b.AddFile(b.Root(), "ONEMORE", "x"));
  EXPECT_FALSE(b.MakeDirectory(b.Root(), "DIR"));
}

struct BadLayoutCase {
  const char* name;
  // Receives a valid floppy layout and breaks it, so a row fails for its own reason and not for
  // another.
  std::function<void(FatImageLayout&)> spoil;
};

// The two root cluster rows replace the whole layout first, because the floppy has no root
// cluster. Cluster numbers start at 2, which rules out 1, and 90000 is beyond what 80000 sectors
// can hold.
const BadLayoutCase kBadLayouts[] = {
    {"ZeroBytesPerSector", [](FatImageLayout& l) { l.bytesPerSector = 0; }},
    {"BytesPerSectorNotPowerOfTwo", [](FatImageLayout& l) { l.bytesPerSector = 768; }},
    {"ZeroSectorsPerCluster", [](FatImageLayout& l) { l.sectorsPerCluster = 0; }},
    {"ThreeSectorsPerCluster", [](FatImageLayout& l) { l.sectorsPerCluster = 3; }},
    {"NoFat", [](FatImageLayout& l) { l.fatCount = 0; }},
    {"NoReservedSector", [](FatImageLayout& l) { l.reservedSectors = 0; }},
    {"NoRootEntries", [](FatImageLayout& l) { l.rootEntryCount = 0; }},
    {"DataAreaPastEnd", [](FatImageLayout& l) { l.totalSectors = 30; }},
    {"Fat32RootClusterOne",
     [](FatImageLayout& l) { l = FatImageLayout::Fat32(80000), l.rootCluster = 1; }},
    {"Fat32RootClusterPastEnd",
     [](FatImageLayout& l) { l = FatImageLayout::Fat32(80000), l.rootCluster = 90000; }},
};

class BadLayoutTest : public testing::TestWithParam<BadLayoutCase> {};

// The builder can still be constructed from a bad layout, and every call made here must then
// answer with false, empty or 0 instead of computing with values such as a zero sector size.
TEST_P(BadLayoutTest, GivesNoImageAndRefusesEverything) {
  FatImageLayout layout = FatImageLayout::Floppy144();
  GetParam().spoil(layout);
  Builder b(layout);
  EXPECT_FALSE(b.valid());
  EXPECT_TRUE(b.Build().empty());
  EXPECT_FALSE(b.AddFile(b.Root(), "A.TXT", "x"));
  EXPECT_FALSE(b.SetFat(2, 0));
  EXPECT_FALSE(b.PokeBoot(0, Bytes("x")));
  EXPECT_EQ(b.SlotCount(b.Root()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BadLayoutTest, testing::ValuesIn(kBadLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Names.

struct ShortNameCase {
  const char* name;
  const char* longName;
  // The bytes as they stand in a directory entry: eight for the base and three for the extension,
  // padded with spaces and without the dot.
  const char* expected11;
  // True only if the short entry alone can represent the name. readme.txt needs no numeric tail,
  // yet it is not plain because its lower case would be lost.
  bool plain;
};

// "Holiday photo 2024.jpg" loses its spaces, is put in upper case and cut to six characters to
// make room for the tail: HOLIDA~1 and JPG. A replaced character forces a tail even in a short
// name, as in A_B_C~1. A non-ASCII character becomes one underscore, not one for each of its UTF-8
// bytes.
const ShortNameCase kShortNames[] = {
    {"PlainUpperCase", "README.TXT", "README  TXT", true},
    {"PlainWithoutExtension", "KERNEL", "KERNEL     ", true},
    {"LowerCaseFitsWithoutTail", "readme.txt", "README  TXT", false},
    {"SpacesAndLongBase", "Holiday photo 2024.jpg", "HOLIDA~1JPG", false},
    {"LongExtensionCut", "notes.markdown", "NOTES~1 MAR", false},
    {"LastDotSeparates", "archive.tar.gz", "ARCHIV~1GZ ", false},
    {"LeadingDotDropped", ".profile", "PROFIL~1   ", false},
    {"InvalidCharactersReplaced", "a+b=c.txt", "A_B_C~1 TXT", false},
    {"NonAsciiReplaced", "Ünï.txt", "_N_~1   TXT", false},
};

class ShortNameTest : public testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNameTest, MatchesExpectedBytes) {
  EXPECT_EQ(Builder::ShortNameFor(GetParam().longName), GetParam().expected11);
  EXPECT_EQ(Builder::IsPlainShortName(GetParam().longName), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Names, ShortNameTest, testing::ValuesIn(kShortNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Both names shorten to LONGFI, so the second one finds ~1 taken in the same directory and gets
// ~2. ShortNameFor on its own knows no directory, which is why the table above expects ~1
// throughout.
TEST(ShortNameTest, TailCountsUpInsideOneDirectory) {
  Builder b(FatImageLayout::Floppy144());
  const auto first = b.AddFile(b.Root(), "Long file name one.txt", "1");
  const auto second = b.AddFile(b.Root(), "Long file name two.txt", "2");
  ASSERT_TRUE(first && second);
  const auto slot1 = b.ReadSlot(b.Root(), first->slotIndex);
  const auto slot2 = b.ReadSlot(b.Root(), second->slotIndex);
  EXPECT_EQ(std::string(slot1->begin(), slot1->begin() + 11), "LONGFI~1TXT");
  EXPECT_EQ(std::string(slot2->begin(), slot2->begin() + 11), "LONGFI~2TXT");
}

struct LongNameCase {
  const char* name;
  std::string longName;
  std::u16string units;  // what the slots must hold, empty when no slots are made
  // Its length is also the expected number of slots. The first value has 0x40 added, and the
  // numbers count down because the end of the name is stored first.
  std::vector<uint8_t> sequences;  // first byte of each slot in on-disk order
};

// A slot holds 13 UTF-16 units. The 22 units of "Holiday photo 2024.jpg" need two slots, leaving a
// terminator and three FFFFh units. The emoji counts as two units. In the malformed name C3h lacks
// its continuation byte and becomes U+FFFD, while the bracket after it is kept. 255 units need 20
// slots, so the first byte is 20 + 0x40 = 0x54.
const LongNameCase kLongNames[] = {
    {"ExactlyOneSlot", "ABCDEFGHIJKLm", u"ABCDEFGHIJKLm", {0x41}},
    {"TwoSlotsPadded", "Holiday photo 2024.jpg", u"Holiday photo 2024.jpg", {0x42, 0x01}},
    {"SurrogatePair", "\xF0\x9F\x98\x80.txt", u"\U0001F600.txt", {0x41}},
    {"MalformedUtf8", "a\xC3(b", u"a\uFFFD(b", {0x41}},
    {"Longest", std::string(255, 'x'), std::u16string(255, u'x'),
     {0x54, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"TooLong", std::string(256, 'x'), u"", {}},
    {"Empty", "", u"", {}},
};

class LongNameTest : public testing::TestWithParam<LongNameCase> {};

TEST_P(LongNameTest, SlotsHoldUnitsInOrderWithTerminatorAndPadding) {
  const LongNameCase& c = GetParam();
  // Any value would do: LongNameSlots is handed the checksum and must copy it into each slot
  // without computing one.
  const uint8_t checksum = 0x5C;
  const std::vector<Builder::Slot> slots = Builder::LongNameSlots(c.longName, checksum);
  ASSERT_EQ(slots.size(), c.sequences.size());
  // The 13 units are split into groups of 5, 6 and 2, around the attribute, type and checksum
  // bytes at 11 to 13 and the cluster field at 26, which must be 0.
  constexpr size_t kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::u16string units;
  for (size_t i = 0; i < slots.size(); ++i) {
    const Builder::Slot& slot = slots[i];
    EXPECT_EQ(slot[0], c.sequences[i]);
    EXPECT_EQ(slot[11], Builder::kAttrLongName);
    EXPECT_EQ(slot[12], 0);
    EXPECT_EQ(slot[13], checksum);
    EXPECT_EQ(le16(slot, 26), 0);
  }
  // Read back nearest slot first; after the name one 0 unit, then FFFFh.
  for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
    for (const size_t offset : kOffsets) units.push_back(static_cast<char16_t>(le16(*slot, offset)));
  }
  if (slots.empty()) return;
  ASSERT_GE(units.size(), c.units.size());
  EXPECT_EQ(units.substr(0, c.units.size()), c.units);
  // A name that fills its slots exactly, such as the one with 13 units, has neither terminator nor
  // padding, and the loop does not run.
  for (size_t i = c.units.size(); i < units.size(); ++i) {
    EXPECT_EQ(units[i], i == c.units.size() ? u'\0' : u'\xFFFF') << "unit " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameTest, testing::ValuesIn(kLongNames),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Real images made by mkfs.fat and changed by mtools.

TEST(RealImageTest, Fat32FileDeletedByMdelLeavesE5Entry) {
  TempDir temp;
  const RealImage image((temp / "real32.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat32, 40u << 20));
  const std::string host = (temp / "gone.txt").string();
  WriteFileBytes(host, SeededContent(3000, 42));
  ASSERT_TRUE(image.CopyIn(host, "::/GONE.TXT"));
  std::vector<uint8_t> readBack;
  ASSERT_TRUE(image.ReadFile("::/GONE.TXT", &readBack));
  EXPECT_EQ(readBack, SeededContent(3000, 42));
  ASSERT_TRUE(image.Delete("::/GONE.TXT"));
  // Reading must fail now, so no place for the contents is given.
  EXPECT_FALSE(image.ReadFile("::/GONE.TXT", nullptr));

  const std::vector<uint8_t> bytes = ReadFileBytes(image.path());
  ASSERT_EQ(bytes.size(), size_t{40} << 20);
  // No volume id was passed to Format in this test, so this also pins the fixed id that it gives
  // to images.
  EXPECT_EQ(le32(bytes, 67), 0x5A1E0001u);
  const uint32_t bps = le16(bytes, 11);
  const uint32_t spc = le8(bytes, 13);
  // FAT32 has no fixed root area, so the data begins right after the reserved sectors and the FAT
  // copies. Cluster 2 is the first one there, hence the subtraction of 2 below.
  const uint32_t firstData = le16(bytes, 14) + le8(bytes, 16) * le32(bytes, 36);
  const uint32_t rootCluster = le32(bytes, 44);
  const size_t rootStart = (size_t{rootCluster - 2} * spc + firstData) * bps;
  bool found = false;
  // Only the first cluster of the root is searched, which is enough for a volume that has held a
  // single file.
  for (size_t slot = rootStart; slot + 32 <= rootStart + size_t{bps} * spc; slot += 32) {
    const std::string rest(bytes.begin() + static_cast<std::ptrdiff_t>(slot + 1),
                           bytes.begin() + static_cast<std::ptrdiff_t>(slot + 11));
    // The G of GONE has been overwritten by the deletion mark, so the entry can be recognized only
    // by the ten name bytes after it.
    if (rest == "ONE    TXT") {
      found = true;
      EXPECT_EQ(bytes[slot], 0xE5);
      EXPECT_EQ(le32(bytes, slot + 28), 3000u);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(image.CheckedClean());
}

TEST(RealImageTest, FsckFindingsAreReported) {
  // A lost cluster: marked in use, reached by no entry.
  Builder b(FatImageLayout::Floppy144());
  ASSERT_TRUE(b.SetFat(40, b.endOfChain()));
  TempDir temp;
  const RealImage image((temp / "lost.img").string());
  ASSERT_TRUE(b.WriteTo(image.path()));
  // The counterpart to the checks that expect a clean result: without a case that fails, those
  // would also pass if CheckedClean could not report anything.
  EXPECT_FALSE(image.CheckedClean());
}

// ---------------------------------------------------------------------------------------
// The bundled sample volume.

TEST(SampleVolumeTest, DeletedFilesLieWhereTheManifestSays) {
  const SampleVolume sample;
  const Builder& b = sample.builder();
  ASSERT_TRUE(b.valid());
  // One past the last cluster number. Of 2880 sectors, 1 is reserved, 18 hold the FATs and 14 the
  // root, which leaves 2847 clusters numbered from 2 to 2848.
  EXPECT_EQ(b.clusterLimit(), 2849u);
  // With an empty list the loops below would pass without checking a thing.
  ASSERT_FALSE(sample.deletedFiles().empty());
  bool sawLongName = false;
  bool sawFragment = false;
  for (const SampleDeletedFile& file : sample.deletedFiles()) {
    SCOPED_TRACE(file.path);
    // Rounds up to whole clusters: with 512-byte clusters, 512 bytes need one and 513 need two.
    ASSERT_EQ(file.clusters.size(),
              (file.contents.size() + b.bytesPerCluster() - 1) / b.bytesPerCluster());
    size_t offset = 0;
    for (size_t i = 0; i < file.clusters.size(); ++i) {
      const uint32_t c = file.clusters[i];
      EXPECT_EQ(b.Fat(c), 0u) << "cluster " << c;
      const auto bytes = b.ClusterBytes(c);
      const size_t part = std::min<size_t>(bytes.size(), file.contents.size() - offset);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part),
                             file.contents.begin() + static_cast<std::ptrdiff_t>(offset)));
      offset += part;
      // A cluster that does not directly follow the one before it means that the file is
      // fragmented.
      sawFragment = sawFragment || (i > 0 && c != file.clusters[i - 1] + 1);
    }
    // A space serves as the sign of a long name, since a plain short name does not contain one.
    sawLongName = sawLongName || file.path.find(' ') != std::string::npos;
  }
  EXPECT_TRUE(sawLongName);
  EXPECT_TRUE(sawFragment);

  // Every manifest line names a deleted file with the size and hash of its contents.
  std::istringstream lines(sample.Manifest());
  std::string line;
  size_t index = 0;
  while (std::getline(lines, line)) {
    // Guards the access below in case the manifest has more lines than there are files; the check
    // after the loop catches too few. Both must be in the same order.
    ASSERT_LT(index, sample.deletedFiles().size());
    const SampleDeletedFile& file = sample.deletedFiles()[index++];
    EXPECT_EQ(line, file.path + "\t" + std::to_string(file.contents.size()) + "\t" +
                        Fnv1a64Hex(Fnv1a64(file.contents)) + "\t" + file.shortName);
  }
  EXPECT_EQ(index, sample.deletedFiles().size());
}

// The slot index of the entry whose 11 name bytes after the first are rest, or nullopt.
std::optional<uint32_t> FindEntry(const Builder& b, Builder::Directory dir, std::string_view rest) {
  for (uint32_t i = 0; i < b.SlotCount(dir); ++i) {
    const auto slot = b.ReadSlot(dir, i);
    // Long-name slots are skipped because their bytes 1 to 10 are name units, not a short name.
    // The first byte is left out of the comparison so that live and deleted entries are both
    // found; rest must therefore be exactly ten bytes, padded with spaces.
    if (slot && (*slot)[11] != Builder::kAttrLongName &&
        std::string_view(reinterpret_cast<const char*>(slot->data()) + 1, 10) == rest) {
      return i;
    }
  }
  return std::nullopt;
}

// Guards the special situations in the sample, so that a change to it cannot quietly drop one.
// Entries are looked up without their first character, which the delete has overwritten.
TEST(SampleVolumeTest, HoldsTheCasesItIsMadeFor) {
  const SampleVolume sample;
  const Builder& b = sample.builder();
  // A deleted file whose long-name slots survive.
  const auto holiday = FindEntry(b, b.Root(), "OLIDA~1JPG");
  ASSERT_TRUE(holiday);
  EXPECT_EQ((*b.ReadSlot(b.Root(), *holiday))[0], Builder::kDeletedMark);
  // The attribute byte tells that this slot still holds part of the long name, even though its
  // first byte was overwritten as well.
  EXPECT_EQ((*b.ReadSlot(b.Root(), *holiday - 1))[11], Builder::kAttrLongName);
  // A deleted file whose nearest long-name slot now holds a newer entry.
  const auto letter = FindEntry(b, b.Root(), "LDLET~1DOC");
  ASSERT_TRUE(letter);
  EXPECT_EQ((*b.ReadSlot(b.Root(), *letter))[0], Builder::kDeletedMark);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b.ReadSlot(b.Root(), *letter - 1)->data()), 11),
            "NEW     TXT");
  // A deleted directory whose entries are deleted too, except one that looks live.
  const auto oldStuff = FindEntry(b, b.Root(), "LDSTU~1   ");
  ASSERT_TRUE(oldStuff);
  const auto entry = b.ReadSlot(b.Root(), *oldStuff);
  EXPECT_EQ((*entry)[0], Builder::kDeletedMark);
  EXPECT_EQ((*entry)[11], Builder::kAttrDirectory);
  // Bytes 26 and 27 hold the low half of the first cluster, which is the whole number on FAT12.
  // The deleted entry still has it, so the directory can be opened again.
  const Builder::Directory tree{le16(*entry, 26), 0};
  std::string liveLooking;
  uint32_t deleted = 0;
  for (uint32_t i = 2; i < b.SlotCount(tree); ++i) {
    const auto slot = b.ReadSlot(tree, i);
    if ((*slot)[0] == 0) break;
    if ((*slot)[0] == Builder::kDeletedMark) {
      ++deleted;
    } else {
      // Names are joined, so the comparison below fails for a second live-looking entry as well as
      // for a missing one.
      liveLooking += std::string(slot->begin(), slot->begin() + 11);
    }
  }
  EXPECT_EQ(liveLooking, "BUDGET  XLS");
  EXPECT_GE(deleted, 2u);
}

TEST(SampleVolumeTest, BuiltFileIsReproducibleAndCleanForFsck) {
  const SampleVolume sample;
  const std::vector<uint8_t> image = sample.builder().Build();
  EXPECT_EQ(image.size(), 1474560u);
  // Builds a second, separate sample to show that the result does not depend on anything that
  // varies between runs.
  EXPECT_EQ(Fnv1a64(SampleVolume().builder().Build()), Fnv1a64(image));
  // Ties the bundled file to the code: a change to SampleVolume that alters the image fails here
  // until the file and its manifest are generated again.
  EXPECT_EQ(Fnv1a64OfFile(SV_SAMPLE_VOLUME), Fnv1a64(image));
  const std::vector<uint8_t> manifest = ReadFileBytes(std::string(SV_SAMPLE_VOLUME) + ".manifest");
  EXPECT_EQ(std::string(manifest.begin(), manifest.end()), sample.Manifest());
  const RealImage real(SV_SAMPLE_VOLUME);
  EXPECT_TRUE(real.CheckedClean());
  std::string listing;
  ASSERT_TRUE(real.List("::/Documents/Projects 2024", &listing));
  EXPECT_NE(listing.find("GAP"), std::string::npos) << listing;
  // The deleted report must not be listed, while the live file whose name contains GAP must be.
  EXPECT_EQ(listing.find("report draft"), std::string::npos) << listing;
}

}  // namespace
