// Real volumes from mkfs.fat and mtools that the open must take: FAT12 FATs whose last
// entry stands in their trailing two bytes, and images shorter than their boot sector
// says (an imaging run that stopped early, a partition shorter than its file system).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "recovery/RecoverResult.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "document/DezUzerDoc.h"
#include "volume/FatScannerCore.h"

namespace {

namespace fs = std::filesystem;

// The image scanned through the document's drive command, with D: a host directory that
// takes recovered files.
struct DocumentScan {
  DocumentScan(const std::string& imagePath, const fs::path& destination)
      : fixture(imagePath, 'C', {"D=" + destination.string()}) {
    DocumentSetup setup;
    setup.user = &user;
    document = std::make_unique<CDezUzerDoc>(setup);
    document->OnDriveCommand(ID_DRIVE_A + ('C' - 'A'));
    std::snprintf(document->destinationPath, DESTINATION_PATH_SIZE, "D:\\");
  }

  // The record index of the deleted file of that name, or -1.
  int32_t DeletedFile(const std::string& name) const {
    const CDeletedEntryArray* entries = document->CurrentEntries();
    for (int32_t i = 0; entries != nullptr && i < entries->GetSize(); ++i) {
      if ((*entries)[i].kind == ENTRY_DELETED_FILE && name == (*entries)[i].name) return i;
    }
    return -1;
  }
  int Recover(const std::string& name) {
    const int32_t index = DeletedFile(name);
    return index >= 0 ? document->CurrentScanner()->RecoverFile(index) : -1;
  }

  ScanFixture fixture;
  RecordingUser user;
  std::unique_ptr<CDezUzerDoc> document;
};

struct Fat12Geometry {
  const char* name;
  uint64_t kib;
  int sectorsPerCluster;
};
void PrintTo(const Fat12Geometry& g, std::ostream* out) { *out << g.name; }

class Fat12TrailingEntry : public testing::TestWithParam<Fat12Geometry> {};

// mkfs.fat sizes some FATs so that the last cluster's entry uses the FAT's two trailing
// bytes, where a count of whole three-byte groups sees one entry too few.
TEST_P(Fat12TrailingEntry, VolumeScansAndItsFileComesBack) {
  const Fat12Geometry& g = GetParam();
  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directory(out);
  RealImage image((dir / "floppy.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat12, g.kib * 1024, {"-s", std::to_string(g.sectorsPerCluster)}));
  const std::string host = (dir / "letter").string();
  WriteFileBytes(host, SeededContent(3000, 7));
  ASSERT_TRUE(image.CopyIn(host, "::/Letter to Ana.txt"));
  ASSERT_TRUE(image.Delete("::/Letter to Ana.txt"));
  ASSERT_TRUE(image.CheckedClean());

  const uint64_t before = FileHash(image.path());
  DocumentScan scan(image.path(), out);
  EXPECT_EQ(scan.user.messages, std::vector<ShownMessage>{});
  EXPECT_EQ(scan.document->CurrentFileSystem(), "FAT12");
  ASSERT_EQ(scan.Recover("Letter to Ana.txt"), RECOVER_OK);
  EXPECT_EQ(ReadFileBytes(out / "Letter to Ana.txt"), SeededContent(3000, 7));
  EXPECT_EQ(FileHash(image.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Mkfs, Fat12TrailingEntry,
    testing::Values(Fat12Geometry{"Kib696Clusters4", 696, 4}, Fat12Geometry{"Kib700Clusters4", 700, 4},
                    Fat12Geometry{"Kib1384Clusters2", 1384, 2}, Fat12Geometry{"Kib1380Clusters8", 1380, 8},
                    // Geometries whose FAT ends on a whole group, for contrast.
                    Fat12Geometry{"Kib720Clusters2", 720, 2}, Fat12Geometry{"Kib1440Clusters1", 1440, 1}),
    [](const testing::TestParamInfo<Fat12Geometry>& info) { return std::string(info.param.name); });

struct ShortImage {
  const char* name;
  FatType type;
  uint64_t sizeBytes;
  const char* fileSystem;
};
void PrintTo(const ShortImage& c, std::ostream* out) { *out << c.name; }

class ShortImageOpen : public testing::TestWithParam<ShortImage> {};

// The image is cut inside a live filler file: what lies in front is scanned and recovered,
// a deleted file behind the cut is listed from its entry but cannot be read, and a
// directory behind the cut contributes nothing.
TEST_P(ShortImageOpen, WhatTheImageHoldsIsScannedAndRecovered) {
  const ShortImage& c = GetParam();
  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directory(out);
  RealImage image((dir / "cut.img").string());
  ASSERT_TRUE(image.Format(c.type, c.sizeBytes));
  const std::string early = (dir / "early").string();
  const std::string filler = (dir / "filler").string();
  const std::string late = (dir / "late").string();
  WriteFileBytes(early, SeededContent(5000, 1));
  WriteFileBytes(filler, SeededContent(static_cast<size_t>(c.sizeBytes * 7 / 10), 2));
  WriteFileBytes(late, SeededContent(4000, 3));
  ASSERT_TRUE(image.CopyIn(early, "::/Early report.doc"));
  ASSERT_TRUE(image.CopyIn(filler, "::/filler.bin"));
  ASSERT_TRUE(image.CopyIn(late, "::/Late report.doc"));
  ASSERT_TRUE(image.MakeDir("::/Late folder"));
  ASSERT_TRUE(image.CopyIn(late, "::/Late folder/Inside the late folder.doc"));
  ASSERT_TRUE(image.Delete("::/Early report.doc"));
  ASSERT_TRUE(image.Delete("::/Late report.doc"));
  ASSERT_TRUE(image.Delete("::/Late folder/Inside the late folder.doc"));
  fs::resize_file(image.path(), c.sizeBytes * 6 / 10);

  const uint64_t before = FileHash(image.path());
  DocumentScan scan(image.path(), out);
  EXPECT_EQ(scan.user.messages, std::vector<ShownMessage>{});
  EXPECT_EQ(scan.document->CurrentFileSystem(), c.fileSystem);
  ASSERT_TRUE(scan.document->CurrentScanOpened());

  ASSERT_EQ(scan.Recover("Early report.doc"), RECOVER_OK);
  EXPECT_EQ(ReadFileBytes(out / "Early report.doc"), SeededContent(5000, 1));
  EXPECT_EQ(scan.Recover("Late report.doc"), RECOVER_READ_FAILED);
  EXPECT_EQ(scan.DeletedFile("Inside the late folder.doc"), -1);
  EXPECT_EQ(FileHash(image.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Mkfs, ShortImageOpen,
                         testing::Values(ShortImage{"Fat12", FatType::kFat12, 1474560, "FAT12"},
                                         ShortImage{"Fat16", FatType::kFat16, 16 << 20, "FAT16"},
                                         ShortImage{"Fat32", FatType::kFat32, 64 << 20, "FAT32"}),
                         [](const testing::TestParamInfo<ShortImage>& info) { return std::string(info.param.name); });

struct CutArea {
  const char* name;
  FatType type;
  bool cutsTheRoot;  // else the FAT copy in use
  const char* message;
};
// What is left of a cut FAT16 image is floppy-sized: it counts as a removable disk.
constexpr const char* kRemovableRefused = "The program cannot work with this disk.\n";
constexpr const char* kFixedRefused = "The program cannot work with this drive:\nthe FAT could not be read.";
void PrintTo(const CutArea& c, std::ostream* out) { *out << c.name; }

class CutImage : public testing::TestWithParam<CutArea> {};

// Without the whole FAT copy in use and the root directory there is nothing to scan: the
// image is refused as one whose FAT cannot be read, before anything is sized from it.
TEST_P(CutImage, ImageWithoutItsFatOrRootIsRefused) {
  const CutArea& c = GetParam();
  FatImageBuilder b(c.type == FatType::kFat32 ? FatImageLayout::Fat32(70000) : FatImageLayout::Fat16(20480, 4));
  const auto file = b.AddFile(b.Root(), "LOST.TXT", "lost");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  const uint32_t rootEnd = c.type == FatType::kFat32 ? b.firstDataSector() + b.bytesPerCluster() / 512
                                                     : b.rootDirStart() + b.rootDirSectors();
  const uint32_t areaEnd = c.cutsTheRoot ? rootEnd : b.fatStart() + b.sectorsPerFat();
  TempDir dir;
  const fs::path imagePath = dir / "cut.img";
  std::vector<uint8_t> bytes = b.Build();
  bytes.resize(size_t{areaEnd - 1} * 512);  // the area's last sector is missing
  WriteFileBytes(imagePath, bytes);

  DocumentScan scan(imagePath.string(), dir.path());
  EXPECT_EQ(scan.user.Texts(), std::vector<std::string>{c.message});
  const FatScannerCore* scanner = scan.document->CurrentScanner();
  ASSERT_NE(scanner, nullptr);
  EXPECT_EQ(scanner->fatFailed, 1);
  EXPECT_EQ(scanner->entries->GetSize(), 2);
  EXPECT_EQ(scan.document->CurrentFileSystem(), "");
  EXPECT_EQ(scan.fixture.device()->Lock('C'), 0);  // released
}

INSTANTIATE_TEST_SUITE_P(Builder, CutImage,
                         testing::Values(CutArea{"Fat16FatCut", FatType::kFat16, false, kRemovableRefused},
                                         CutArea{"Fat16RootCut", FatType::kFat16, true, kRemovableRefused},
                                         CutArea{"Fat32FatCut", FatType::kFat32, false, kFixedRefused},
                                         CutArea{"Fat32RootClusterCut", FatType::kFat32, true, kFixedRefused}),
                         [](const testing::TestParamInfo<CutArea>& info) { return std::string(info.param.name); });

}  // namespace
