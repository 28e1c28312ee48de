// The recover command on a scanned floppy: what it writes, how it marks failures, and
// the report in its fixed order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/FatImageBuilder.h"
#include "format/LittleEndian.h"
#include "document/RecoverCommand.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/ScanFixture.h"

namespace {

namespace fs = std::filesystem;

// Drives RecoverSelected against a scanned floppy image and checks the counts it returns, the
// messages shown, the files written and the marks left on the records. The fixture builds and
// scans the image once per test; tests that need a failure then alter the image file behind the
// document's back, so that the scan results no longer match the disk. A callback plays the part of
// the destination dialog by setting the path or the cancel flag in the document.
constexpr const char* kRecovered = "File(s) were recovered to:\n";
constexpr const char* kNotAllUndeleted = "Some file(s) could not be undeleted.";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Opening for both reading and writing keeps the existing content, so only the given bytes change.
void PatchImage(const std::string& image, uint64_t offset, std::span<const uint8_t> bytes) {
  std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A floppy with two deleted files in the root and a deleted directory, scanned by the
// document, with a destination directory as drive D:.
class RecoverCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    FatImageBuilder b(FatImageLayout::Floppy144());
    const auto root = b.Root();
    const auto first = b.AddFile(root, "First file.txt", std::string(1300, 'f'));
    const auto second = b.AddFile(root, "second.dat", std::string(700, 's'));
    const auto dir = b.MakeDirectory(root, "Old dir");
    ASSERT_TRUE(first && second && dir);
    ASSERT_TRUE(b.AddFile(*dir, "inner.txt", "inner"));
    firstCluster_ = first->firstCluster;
    ASSERT_TRUE(b.Delete(root, first->slotIndex));
    ASSERT_TRUE(b.Delete(root, second->slotIndex));
    ASSERT_TRUE(b.DeleteTree(root, dir->slotIndex));
    // The builder is local to this method, so the positions that tests need for patching or
    // cutting the image are saved here.
    fatStart_ = b.fatStart(0);
    dataStart_ = b.firstDataSector();
    destination_ = saved_.path();
    fixture_ = std::make_unique<ScanFixture>(b, 'A', std::vector<std::string>{"D=" + destination_.string()});
    DocumentSetup setup;
    setup.user = &user_;
    document_ = std::make_unique<CDezUzerDoc>(setup);
    document_->listView = &list_;
    document_->OnDriveCommand(ID_DRIVE_A);
    ASSERT_TRUE(user_.messages.empty());
    // Drops whatever the list view logged during the scan, so that tests see only the calls made
    // by the recovery.
    log_.clear();
  }

  int32_t IndexOf(const std::string& name) const {
    const CDeletedEntryArray& entries = *document_->CurrentEntries();
    for (int32_t i = 0; i < entries.GetSize(); ++i) {
      if (name == entries[i].name) return i;
    }
    return -1;
  }

  // Selects records by name, in the given order, and answers the destination dialog with the given
  // path. A name without a record goes in as -1.
  RecoverRun Recover(const std::vector<std::string>& names, const std::string& destination = "D:\\") {
    std::vector<int32_t> selection;
    for (const std::string& name : names) selection.push_back(IndexOf(name));
    return RecoverSelected(*document_, selection, [&] {
      std::snprintf(document_->destinationPath, DESTINATION_PATH_SIZE, "%s", destination.c_str());
    });
  }

  // Declaration order matters: list_ holds a reference to log_, and document_ comes after the
  // user, list and fixture it works with, so it is destroyed before them.
  std::vector<std::string> log_;
  RecordingUser user_;
  RecordingListView list_{log_};
  TempDir saved_;
  std::unique_ptr<ScanFixture> fixture_;
  std::unique_ptr<CDezUzerDoc> document_;
  fs::path destination_;
  uint32_t firstCluster_ = 0;
  uint32_t fatStart_ = 0;
  uint32_t dataStart_ = 0;
};

TEST_F(RecoverCommandTest, NothingSelectedOpensNoDialog) {
  bool asked = false;
  RecoverSelected(*document_, {}, [&] { asked = true; });
  EXPECT_FALSE(asked);
  EXPECT_EQ(user_.messages, (std::vector<ShownMessage>{{"No files are selected.", MessageIcon::kInformation}}));
}

// Cancelling is not an error: the run reports that it did not take place, and neither a message
// nor a file results.
TEST_F(RecoverCommandTest, CancelledDialogEndsSilently) {
  const RecoverRun run = RecoverSelected(*document_, {IndexOf("First file.txt")},
                                         [&] { document_->destinationCancelled = 1; });
  EXPECT_FALSE(run.ran);
  EXPECT_TRUE(user_.messages.empty());
  EXPECT_TRUE(fs::is_empty(destination_));
}

TEST_F(RecoverCommandTest, RecoversFilesAndReportsDirectoriesAfterThem) {
  list_.firstRow = IndexOf("First file.txt");
  const RecoverRun run = Recover({"First file.txt", "Old dir", "second.dat"});
  EXPECT_EQ(run.recovered, 2);
  EXPECT_EQ(run.notRecovered, 1);
  // The directory was selected between the two files, but its message still comes after the one
  // for the recovered files.
  EXPECT_EQ(user_.Texts(), (std::vector<std::string>{
                               std::string(kRecovered) + "D:\\",
                               "Directories cannot be recovered. Please select the files inside the directory."}));
  EXPECT_EQ(ReadWhole(destination_ / "First file.txt"), std::string(1300, 'f'));
  EXPECT_EQ(ReadWhole(destination_ / "second.dat"), std::string(700, 's'));
  EXPECT_EQ(log_, std::vector<std::string>{"list ShowDirectory 0"});

  // Again into the same directory: nothing is overwritten.
  user_.messages.clear();
  Recover({"First file.txt"});
  EXPECT_EQ(user_.Texts(), std::vector<std::string>{"File(s) of the same name already exist in\nD:\\"});
  EXPECT_EQ(ReadWhole(destination_ / "First file.txt"), std::string(1300, 'f'));
}

TEST_F(RecoverCommandTest, DirectoriesAloneWriteNothing) {
  Recover({"Old dir"});
  EXPECT_EQ(user_.Texts(),
            std::vector<std::string>{"Directories cannot be recovered. Please select the files inside the directory."});
  EXPECT_TRUE(fs::is_empty(destination_));
}

TEST_F(RecoverCommandTest, ChangedDiskOrUnreadableFatWritesNothing) {
  struct Case {
    const char* name;
    bool truncate;  // else: another total sector count
    const char* message;
  };
  // The cases build on each other. The first changes the sector count at offset 19 to 0B00h =
  // 2816, so the disk no longer matches the scan. The second must restore 0B40h = 2880 to get past
  // that check, and then cuts the image to its boot sector so that the FAT is gone.
  for (const Case& c : {Case{"other disk", false, "Disk has changed. Scan again."},
                        Case{"FAT unreadable", true, "Could not read FAT."}}) {
    user_.messages.clear();
    if (c.truncate) {
      const uint8_t total[2] = {0x40, 0x0B};  // back to 2880
      PatchImage(fixture_->imagePath(), 19, total);
      fs::resize_file(fixture_->imagePath(), 512);
    } else {
      const uint8_t total[2] = {0x00, 0x0B};  // 2816 sectors
      PatchImage(fixture_->imagePath(), 19, total);
    }
    Recover({"First file.txt"});
    EXPECT_EQ(user_.messages, (std::vector<ShownMessage>{{c.message, MessageIcon::kWarning}})) << c.name;
    EXPECT_TRUE(fs::is_empty(destination_)) << c.name;
  }
}

TEST_F(RecoverCommandTest, AllocatedSpaceFailsTheFileAndHidesIt) {
  // The first file's start cluster is taken again after the scan (FAT12: entry 2 of the
  // pair in its three bytes; the file starts at cluster 2).
  ASSERT_EQ(firstCluster_, 2u);
  // Entry 2 begins at byte 2 * 3 / 2 = 3 of the FAT. The bytes FF 0F 00 make it FFFh, an allocated
  // end of chain, and leave entry 3 at 000h, so only the file's start cluster is taken.
  const uint8_t used[3] = {0xFF, 0x0F, 0x00};
  PatchImage(fixture_->imagePath(), uint64_t{fatStart_} * 512 + 3, used);
  list_.firstRow = IndexOf("First file.txt");
  const int32_t index = IndexOf("First file.txt");
  const RecoverRun run = Recover({"First file.txt", "second.dat"});
  EXPECT_EQ(run.recovered, 1);
  EXPECT_EQ(user_.Texts(), (std::vector<std::string>{std::string(kRecovered) + "D:\\",
                                                     "The disk space for some file(s) is already allocated.",
                                                     kNotAllUndeleted}));
  // The failed record stays at its index and only changes kind.
  EXPECT_EQ((*document_->CurrentEntries())[index].kind, ENTRY_FAILED);
  EXPECT_FALSE(fs::exists(destination_ / "First file.txt"));
  EXPECT_EQ(log_, std::vector<std::string>{"list ShowDirectory 0"});
}

TEST_F(RecoverCommandTest, UnreadableSectorFailsTheFileAndKeepsWhatWasWritten) {
  // Cut the image inside the first file's data: its first two sectors stay.
  fs::resize_file(fixture_->imagePath(), uint64_t{dataStart_ + 2} * 512);
  const int32_t index = IndexOf("First file.txt");
  Recover({"First file.txt"});
  EXPECT_EQ(user_.Texts(),
            (std::vector<std::string>{kNotAllUndeleted, "Couldn\u00b4t read some sector from disk."}));
  EXPECT_EQ((*document_->CurrentEntries())[index].kind, ENTRY_FAILED);
  EXPECT_EQ(ReadWhole(destination_ / "First file.txt"), std::string(1024, 'f'));
}

TEST_F(RecoverCommandTest, UnwritableDestinationStopsTheRunAtOnce) {
  // The destination has no directory named gone. Either file would fail there, yet a single
  // message appears, because the first failure ends the run.
  const RecoverRun run = Recover({"First file.txt", "second.dat"}, "D:\\gone");
  EXPECT_EQ(run.recovered, 0);
  EXPECT_EQ(user_.messages, (std::vector<ShownMessage>{{"Cannot save to:\nD:\\gone\n\nPlease choose a valid path.",
                                                        MessageIcon::kInformation}}));
  EXPECT_TRUE(fs::is_empty(destination_));
}

}  // namespace
