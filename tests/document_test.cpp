// The document: its platform check and splash wait, the drive command with its FAT32
// fallback and messages, and the exception path.

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "fixtures/FatImageBuilder.h"
#include "platform/Version.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/ScanFixture.h"
#include "document/DezUzerDoc.h"

namespace {

// The text for a drive that cannot be locked. The tests expect it when another device holds the
// lock on a floppy or a FAT32 volume, and for a letter that has no volume behind it.
constexpr const char* kBusy = "Cannot access drive. Close other applications before you continue.";

// Relies on the command ids following each other in letter order: 'C' gives ID_DRIVE_A + 2. The
// letter must be upper case, since 'c' would give ID_DRIVE_A + 34.
uint32_t CommandFor(char letter) { return ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'); }

// The constructor does not throw on a refused platform: it shows one warning, leaves platformOk at
// 0 and the object stays readable. That is why the fields can still be compared with their initial
// values afterwards.
TEST(Document, RefusesASystemOtherThanWindows9xAndKeepsItsInitialValues) {
  std::vector<std::string> log;
  RecordingUser user;
  // The splash writes into log, so log has to be declared first and outlive it; an untouched log
  // then proves that neither Show nor Close was called.
  RecordingSplash splash(log);
  DocumentSetup setup;
  setup.user = &user;
  setup.splash = &splash;
  setup.platformId = [] { return VER_PLATFORM_WIN32_NT; };
  CDezUzerDoc document(setup);
  EXPECT_EQ(document.platformOk, 0);
  EXPECT_EQ(user.messages,
            (std::vector<ShownMessage>{{"The program only runs under Windows 95/98.", MessageIcon::kWarning}}));
  EXPECT_TRUE(log.empty());  // no splash
  EXPECT_EQ(document.findLongNames, 1);
  EXPECT_EQ(document.driveLetter, 'C');
  EXPECT_EQ(document.fileSystemType, FILE_SYSTEM_FAT16);
  EXPECT_EQ(document.noScannerYet, 1);
  EXPECT_EQ(document.exceptionOccurred, 0);
  EXPECT_EQ(document.device, nullptr);
}

// Clock and pause are both replaced, so the test takes no real time. The clock must be moved by
// the pause itself, or the wait in the constructor would not end.
TEST(Document, ShowsTheSplashUntilThreeWholeSecondsHavePassed) {
  std::vector<std::string> log;
  RecordingSplash splash(log);
  std::time_t now = 1000;
  int pauses = 0;
  DocumentSetup setup;
  setup.splash = &splash;
  setup.clock = [&] { return now; };
  setup.pause = [&] {
    ++pauses;
    if (pauses % 4 == 0) ++now;  // the clock moves on every fourth look
  };
  CDezUzerDoc document(setup);
  EXPECT_EQ(document.platformOk, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"splash Show", "splash Close"}));
  // Pauses 4, 8 and 12 move the clock to 1001, 1002 and 1003. The wait goes on while the
  // difference to 1000 is below 3 and stops at 3, hence exactly 12 pauses.
  EXPECT_EQ(now, 1003);
  EXPECT_EQ(pauses, 12);
}

// A document with recording doubles for everything it reports to. The member order matters: log
// comes before the two views that write to it, and document comes last so that it is destroyed
// first, while the user and the views it points to still exist.
struct DocumentRun {
  std::vector<std::string> log;
  RecordingUser user;
  RecordingTreeView tree{log};
  RecordingListView list{log};
  std::unique_ptr<CDezUzerDoc> document;

  explicit DocumentRun(std::function<std::unique_ptr<ScanProgress>()> progress = {}) {
    DocumentSetup setup;
    // The document keeps the address of this member, and of the views below, so a DocumentRun must
    // stay where it was constructed; moving it would leave the document with dangling pointers.
    setup.user = &user;
    setup.progressFactory = std::move(progress);
    document = std::make_unique<CDezUzerDoc>(setup);
    // The views are attached after construction, so a test must not expect log lines from the
    // constructor, only from the commands that follow.
    document->treeView = &tree;
    document->listView = &list;
  }
};

// The log fixes the order of the refresh. Clearing the shown directory comes before the scan, as
// the exception test below sees only that line; list and tree are rebuilt afterwards, from the new
// records.
TEST(DriveCommand, ScansTitlesAndRefreshesTheViews) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto file = b.AddFile(b.Root(), "Lost file.txt", "lost");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  ScanFixture fixture(b, 'A');
  DocumentRun run;
  run.document->OnDriveCommand(ID_DRIVE_A);
  EXPECT_TRUE(run.user.messages.empty());
  EXPECT_EQ(run.user.titles, std::vector<std::string>{"Drive A "});
  EXPECT_EQ(run.log, (std::vector<std::string>{"tree ClearDirectoryShown", "list ClearList", "list ShowDirectory 0",
                                               "tree RebuildTree"}));
  EXPECT_EQ(run.document->driveLetter, 'A');
  // The field names the scanner family and not the exact type: a FAT12 floppy is handled by the
  // FAT12/16 scanner and so counts as FILE_SYSTEM_FAT16, while CurrentFileSystem tells "FAT12".
  EXPECT_EQ(run.document->fileSystemType, FILE_SYSTEM_FAT16);
  EXPECT_EQ(run.document->noScannerYet, 0);
  ASSERT_NE(run.document->CurrentEntries(), nullptr);
  EXPECT_NE(FindRecord(*run.document->CurrentEntries(), "Lost file.txt"), nullptr);
  EXPECT_EQ(run.document->CurrentFileSystem(), "FAT12");
  EXPECT_TRUE(run.document->CurrentScanOpened());
  EXPECT_EQ(run.document->CurrentRecordCount(), run.document->fatScanner->recordCount);
  EXPECT_GT(run.document->CurrentRecordCount(), 0);

  // The same drive again: a full rescan, the lock given back in between.
  run.document->OnDriveCommand(ID_DRIVE_A);
  EXPECT_EQ(run.user.titles, (std::vector<std::string>{"Drive A ", "Drive A "}));
  EXPECT_NE(FindRecord(*run.document->CurrentEntries(), "Lost file.txt"), nullptr);
  // Zero is a granted lock, so the drive can be taken again after the second scan.
  EXPECT_EQ(fixture.device()->Lock('A'), 0);
}

TEST(DriveCommand, CommandIdsNameTheirDriveLetters) {
  FatImageBuilder b(FatImageLayout::Fat16(20480, 4));
  ScanFixture fixture(b, 'C');
  DocumentRun run;
  // The literal number pins the id itself; CommandFor would hide a shift of the whole range,
  // because it is derived from ID_DRIVE_A.
  run.document->OnDriveCommand(1131);
  EXPECT_EQ(run.document->driveLetter, 'C');
  EXPECT_TRUE(run.user.messages.empty());
  run.document->OnDriveCommand(ID_DRIVE_Z);  // the host root: no volume to lock
  EXPECT_EQ(run.document->driveLetter, 'Z');
  EXPECT_EQ(run.user.Texts(), std::vector<std::string>{kBusy});
  // The title is set even though the lock failed, so it names the drive last chosen and not the
  // drive last read.
  EXPECT_EQ(run.user.titles.back(), "Drive Z ");
}

TEST(DriveCommand, Fat32VolumeFallsBackWithoutAMessage) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  const auto file = b.AddFile(b.Root(), "On FAT32.txt", "32");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  ScanFixture fixture(b, 'C');
  DocumentRun run;
  run.document->OnDriveCommand(CommandFor('C'));
  EXPECT_TRUE(run.user.messages.empty());
  EXPECT_EQ(run.document->fileSystemType, FILE_SYSTEM_FAT32);
  // The FAT12/16 scanner is gone once the FAT32 one has taken over. The Current... methods have to
  // pick whichever scanner is present, which the checks below go through.
  EXPECT_EQ(run.document->fatScanner, nullptr);
  ASSERT_NE(run.document->fat32Scanner, nullptr);
  EXPECT_NE(run.document->device, nullptr);
  EXPECT_NE(FindRecord(*run.document->CurrentEntries(), "On FAT32.txt"), nullptr);
  EXPECT_EQ(run.document->CurrentFileSystem(), "FAT32");
  EXPECT_TRUE(run.document->CurrentScanOpened());
  EXPECT_EQ(run.document->CurrentRecordCount(), run.document->fat32Scanner->recordCount);
}

struct FailureCase {
  const char* name;
  FatType type;
  // kMediumGone cuts the image to zero bytes, so the lock succeeds and reading the boot sector
  // fails; kLockHeld leaves the image whole and takes the lock through a second device.
  enum class Damage { kMediumGone, kLockHeld } damage;
  std::vector<std::string> messages;
};

class DriveCommandFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DriveCommandFailure, ReportsTheOpenFailureAndShowsTheDriveEmpty) {
  const FailureCase& c = GetParam();
  FatImageLayout layout = c.type == FatType::kFat12   ? FatImageLayout::Floppy144()
                          : c.type == FatType::kFat16 ? FatImageLayout::Fat16(20480, 4)
                                                      : FatImageLayout::Fat32(70000);
  FatImageBuilder b(layout);
  // The letter matters for the message: the same empty image is reported as a missing disk in A:
  // and as an unreadable boot sector in C:.
  const char letter = c.type == FatType::kFat12 ? 'A' : 'C';
  ScanFixture fixture(b, letter);
  // Declared outside the if so that its lock is still held when the command runs.
  Vwin32Device other(InstalledDriveTable());
  if (c.damage == FailureCase::Damage::kLockHeld) {
    ASSERT_EQ(other.Lock(letter), 0);
  }
  if (c.damage == FailureCase::Damage::kMediumGone) std::filesystem::resize_file(fixture.imagePath(), 0);
  DocumentRun run;
  run.document->OnDriveCommand(CommandFor(letter));
  EXPECT_EQ(run.user.Texts(), c.messages);
  for (const ShownMessage& message : run.user.messages) EXPECT_EQ(message.icon, MessageIcon::kWarning);
  EXPECT_EQ(run.user.titles, std::vector<std::string>{std::string("Drive ") + letter + " "});
  ASSERT_NE(run.document->CurrentEntries(), nullptr);
  // Two records are what a scanner leaves when it stops before the scan. A completed scan that
  // finds nothing leaves three, as it also has the drive's own record.
  EXPECT_EQ(run.document->CurrentEntries()->GetSize(), 2);
  EXPECT_EQ(run.document->CurrentFileSystem(), "");
  EXPECT_FALSE(run.document->CurrentScanOpened());
  EXPECT_EQ(run.document->CurrentRecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, DriveCommandFailure,
    testing::Values(
        FailureCase{"RemovableWithoutMedium", FatType::kFat12, FailureCase::Damage::kMediumGone, {"No valid disk in drive."}},
        FailureCase{"FixedWithoutMedium",
                    FatType::kFat16,
                    FailureCase::Damage::kMediumGone,
                    {"Cannot read bootsector.\nCannot work with this drive."}},
        FailureCase{"RemovableBusy", FatType::kFat12, FailureCase::Damage::kLockHeld, {kBusy}},
        FailureCase{"Fat32Busy", FatType::kFat32, FailureCase::Damage::kLockHeld, {kBusy}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A progress display that cannot be made: memory runs out inside the scanner's constructor.
std::unique_ptr<ScanProgress> OutOfMemory() { throw std::bad_alloc(); }

// The exception leaves the scanner's constructor, so C++ runs no destructor for that scanner and
// the document has to give the lock back itself. Both types are tried because the FAT32 scanner is
// reached only through the fallback.
TEST(DriveCommand, ExceptionInAScannerClosesTheApplicationAndReleasesTheLock) {
  for (const FatType type : {FatType::kFat16, FatType::kFat32}) {
    FatImageBuilder b(type == FatType::kFat16 ? FatImageLayout::Fat16(20480, 4) : FatImageLayout::Fat32(70000));
    ASSERT_TRUE(b.MakeDirectory(b.Root(), "ONE"));
    ASSERT_TRUE(b.MakeDirectory(b.Root(), "TWO"));  // two root directories ask for a progress display
    ScanFixture fixture(b, 'C');
    DocumentRun run(OutOfMemory);
    run.document->OnDriveCommand(CommandFor('C'));
    EXPECT_EQ(run.document->exceptionOccurred, 1);
    EXPECT_EQ(run.user.Texts(), std::vector<std::string>{"An exception occured. The program will be terminated.\n"
                                                         "Close all other applications before you start the program "
                                                         "again."});
    EXPECT_EQ(run.user.closeRequests, 1);
    // Title, list and tree are updated after a successful scan only; the single log line comes
    // from the step before it.
    EXPECT_TRUE(run.user.titles.empty());
    EXPECT_EQ(run.log, std::vector<std::string>{"tree ClearDirectoryShown"});
    EXPECT_EQ(run.document->CurrentEntries(), nullptr);
    // The lock taken by the scanner that threw is released in its own form.
    Vwin32Device other(InstalledDriveTable());
    EXPECT_EQ(other.Lock('C'), 0) << (type == FatType::kFat16 ? "FAT16" : "FAT32");
  }
}

}  // namespace
