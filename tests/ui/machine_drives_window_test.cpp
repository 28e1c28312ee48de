// The window with the machine's drives: images opened from the window, devices read
// through UDisks2 (a stand-in on a private bus), mounted drives offered for unmounting,
// and devices that come and go while the window runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeWidgetItem>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fixtures/FatImageBuilder.h"
#include "platform/BlockDevices.h"
#include "platform/DriveMounts.h"
#include "platform/InstalledDriveTable.h"
#include "platform/MountTable.h"
#include "platform/OpenedDescriptor.h"
#include "tests/support/HostFiles.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/UDisksStandIn.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DirectoryTreeView.h"
#include "ui/DriveAccess.h"
#include "ui/DriveControls.h"
#include "ui/MachineDriveWatch.h"
#include "ui/MainFrame.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDriveBusy = "Cannot access drive. Close other applications before you continue.";
// Changes show within two seconds (the watch looks twice a second); the tests wait longer,
// so that a busy machine does not fail them: speed is not what they check.
constexpr int kHotPlugWaitMs = 10000;

// A floppy with one deleted file, made by mkfs.fat and mtools.
std::string DeletedFileImage(const TempDir& dir, const std::string& name) {
  const std::string image = (dir / name).string();
  const RealImage volume(image);
  Require(volume.Format(FatType::kFat12, 1474560));
  const fs::path content = dir / (name + ".txt");
  { std::ofstream(content) << "a photo that was deleted\n"; }
  Require(volume.CopyIn(content.string(), "::/PHOTO.JPG"));
  Require(volume.Delete("::/PHOTO.JPG"));
  return image;
}

std::string RootText(CDaoTreeView& tree) {
  QTreeWidgetItem* root = tree.topLevelItem(0);
  return root != nullptr ? root->text(0).toStdString() : std::string();
}

bool Shown(const std::vector<ShownMessage>& messages, const std::string& part) {
  for (const ShownMessage& message : messages) {
    if (message.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// The drive menu's item of a letter, triggered as a user chooses it.
void ChooseDrive(WindowHarness& harness, char letter) {
  QAction* item = harness.MenuAction(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
  ASSERT_NE(item, nullptr) << letter;
  item->trigger();
}

TEST(ImagesFromTheWindow, OpenDiskImageIsOnTheFileMenuWithCtrlO) {
  TempDir dir;
  WindowHarness harness({"C=" + DeletedFileImage(dir, "c.img")});
  ASSERT_TRUE(harness.started());
  QAction* open = harness.MenuAction(ID_FILE_OPEN);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text().toStdString(), "&Open disk image...");
  EXPECT_TRUE(open->isEnabled());
  EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
}

TEST(ImagesFromTheWindow, AnOpenedOrDroppedImageBecomesTheNextDriveAndIsScanned) {
  TempDir dir;
  WindowHarness harness({"C=" + DeletedFileImage(dir, "c.img")});
  ASSERT_TRUE(harness.started());
  const uint64_t before = FileHash(dir / "c.img");

  ASSERT_TRUE(harness.frame().AddImageDrive(QString::fromStdString(DeletedFileImage(dir, "opened.img"))));
  EXPECT_EQ(harness.frame().driveLetters().toStdString(), "AC");  // a floppy takes A:
  EXPECT_EQ(harness.document().driveLetter, 'A');
  EXPECT_EQ(RootText(harness.tree()), "A: (Directories that contain deleted files)");
  EXPECT_NE(harness.MenuAction(ID_DRIVE_A), nullptr);

  // Dropped on the window: the same, at the next free letter.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(DeletedFileImage(dir, "dropped.img")))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&harness.frame(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&harness.frame(), &drop);
  EXPECT_EQ(harness.frame().driveLetters().toStdString(), "ABC");
  EXPECT_EQ(harness.document().driveLetter, 'B');

  // A file too small for any volume is refused with its reason, and no drive is added.
  const fs::path text = dir / "notes.txt";
  { std::ofstream(text) << std::string(100, 'x'); }
  harness.messages.clear();
  EXPECT_FALSE(harness.frame().AddImageDrive(QString::fromStdString(text.string())));
  EXPECT_TRUE(Shown(harness.messages, "too small to hold a FAT volume"));
  EXPECT_EQ(harness.frame().driveLetters().toStdString(), "ABC");
  EXPECT_EQ(FileHash(dir / "c.img"), before);
}

class UDisksWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    images_ = new TempDir();
    image_ = DeletedFileImage(*images_, "stick.img");
    standIn_ = new UDisksStandIn();
    const auto started = standIn_->Start({"svstick0=" + image_, "svrefused0=!"});
    if (!started) skip_ = started.message();
  }
  static void TearDownTestSuite() {
    delete standIn_;
    delete images_;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  // C: a device of the machine that this user may not open.
  void InstallUnreadable(WindowHarness& harness, const std::string& name) {
    DriveTable table = InstalledDriveTable();
    DriveSlot slot;
    slot.kind = DriveKind::kRawVolume;
    slot.path = "/dev/" + name;
    slot.length = fs::file_size(image_);
    slot.isBlockDevice = true;
    slot.removable = true;
    slot.fromMachine = true;
    slot.openError = EACCES;
    table.SetSlot('C', slot);
    InstallDriveTable(table);
    harness.frame().driveControls()->Rebuild();
  }

  static TempDir* images_;
  static std::string image_;
  static UDisksStandIn* standIn_;
  static std::string skip_;
};
TempDir* UDisksWindow::images_ = nullptr;
std::string UDisksWindow::image_;
UDisksStandIn* UDisksWindow::standIn_ = nullptr;
std::string UDisksWindow::skip_;

TEST_F(UDisksWindow, ADeviceTheUserMayNotOpenIsScannedThroughAReadOnlyDescriptor) {
  WindowHarness harness({});
  ASSERT_TRUE(harness.started());
  InstallUnreadable(harness, "svstick0");
  const uint64_t before = FileHash(image_);
  ChooseDrive(harness, 'C');
  EXPECT_TRUE(harness.messages.empty()) << harness.messages.front().text;
  EXPECT_EQ(RootText(harness.tree()), "C: (Directories that contain deleted files)");
  EXPECT_EQ(harness.list().topLevelItemCount(), 1);
  const DriveSlot& slot = InstalledDriveTable().Slot('C');
  ASSERT_TRUE(slot.opened);
  EXPECT_EQ(::fcntl(slot.opened->fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
  const std::vector<std::string> calls = standIn_->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OpenDevice svstick0 r"), calls.end());
  EXPECT_EQ(FileHash(image_), before);
  InstallDriveTable(DriveTable());
}

TEST_F(UDisksWindow, ARefusalNamesTheDeviceAndTheWaysOnAndTheTreeSaysWhy) {
  WindowHarness harness({});
  ASSERT_TRUE(harness.started());
  InstallUnreadable(harness, "svrefused0");
  ChooseDrive(harness, 'C');
  ASSERT_FALSE(harness.messages.empty());
  EXPECT_TRUE(Shown(harness.messages, kDriveBusy));
  EXPECT_TRUE(Shown(harness.messages, "/dev/svrefused0 may only be read by its owner and group"));
  EXPECT_TRUE(Shown(harness.messages, "the group disk"));
  EXPECT_TRUE(Shown(harness.messages, "pkexec"));
  EXPECT_TRUE(Shown(harness.messages, "UDisks2 did not open it: Not authorized"));
  EXPECT_EQ(RootText(harness.tree()), "C: Could not be scanned: /dev/svrefused0 may not be read");
  InstallDriveTable(DriveTable());
}

TEST_F(UDisksWindow, WhereUDisks2RunsItsSignalsBringAttachedDevicesAtOnce) {
  TempDir dir;
  const std::string image = DeletedFileImage(dir, "announced.img");
  WindowHarness harness({});
  ASSERT_TRUE(harness.started());
  harness.frame().WatchMachineDrives();
  const auto present = [&image] {
    for (const BlockDevice& disk : ListMachineDisks()) {
      if (disk.backingFile == fs::canonical(image).string()) {
        for (char l = 'A'; l <= 'Z'; ++l) {
          if (InstalledDriveTable().Slot(l).path == disk.path) return true;
        }
      }
    }
    return false;
  };
  LoopDevice loop;
  if (const auto attached = loop.Attach(image); !attached) GTEST_SKIP() << attached.message();
  QDBusMessage announce = QDBusMessage::createMethodCall("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2",
                                                         "org.salvexa.UDisks2StandIn", "Announce");
  announce << QString::fromStdString(loop.name());
  ASSERT_EQ(QDBusConnection::systemBus().call(announce).type(), QDBusMessage::ReplyMessage);
  // The slow look would come after five seconds; the signal brings it well before.
  EXPECT_TRUE(QTest::qWaitFor(present, CMachineDriveWatch::kUDisksIntervalMs / 2));
  InstallDriveTable(DriveTable());
}

TEST(MountedDriveWindow, AMountedDriveIsOfferedForUnmountingAndScannedRightAfter) {
  TempDir dir;
  const std::string image = DeletedFileImage(dir, "m.img");
  FuseFatMount mount;
  if (const auto mounted = mount.Mount(image, (dir / "m").string()); !mounted) GTEST_SKIP() << mounted.message();
  if (::geteuid() != 0) GTEST_SKIP() << "unmounting without UDisks2 needs root";
  const std::string mountPoint = fs::canonical(mount.mountPoint()).string();
  WindowHarness harness({"C=" + image});
  ASSERT_TRUE(harness.started());
  std::vector<std::string> questions;
  bool answer = false;
  harness.frame().driveAccess()->ask = [&](const QString& question) {
    questions.push_back(question.toStdString());
    return answer;
  };

  // Declined: the drive stays mounted, and the tree says why it was not scanned.
  ChooseDrive(harness, 'C');
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Drive C: is mounted at " + mountPoint + ".\nUnmount it and scan it now?");
  EXPECT_TRUE(Shown(harness.messages, kDriveBusy));
  EXPECT_TRUE(Shown(harness.messages, "The drive is mounted at " + mountPoint));
  EXPECT_EQ(RootText(harness.tree()), "C: Could not be scanned: it is mounted at " + mountPoint);
  EXPECT_EQ(MountsBackedBy(image, 0, 0).size(), 1u);

  // Busy: a file open on the mount keeps it mounted, and that is said.
  answer = true;
  {
    const int busy = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY);
    harness.messages.clear();
    ChooseDrive(harness, 'C');
    EXPECT_TRUE(Shown(harness.messages, mountPoint + " could not be unmounted: Device or resource busy"));
    EXPECT_EQ(MountsBackedBy(image, 0, 0).size(), 1u);
    ::close(busy);
  }

  // Agreed: unmounted and scanned at once.
  harness.messages.clear();
  ChooseDrive(harness, 'C');
  EXPECT_TRUE(MountsBackedBy(image, 0, 0).empty());
  EXPECT_EQ(RootText(harness.tree()), "C: (Directories that contain deleted files)");
  EXPECT_EQ(harness.list().topLevelItemCount(), 1);
  mount.Unmount();
}

TEST(HotPlugWindow, AnAttachedDeviceAppearsAndARemovedOneGoes) {
  TempDir dir;
  const std::string image = DeletedFileImage(dir, "plugged.img");
  WindowHarness harness({});
  ASSERT_TRUE(harness.started());
  harness.frame().WatchMachineDrives();
  // Found by the file behind the loop device: another test may take the same loop
  // device's name as soon as this one lets go of it.
  const std::string backing = fs::canonical(image).string();
  const auto letterOf = [&backing](const std::string&) {
    for (char l = 'A'; l <= 'Z'; ++l) {
      const DriveSlot& slot = InstalledDriveTable().Slot(l);
      struct stat info {};
      if (slot.kind != DriveKind::kRawVolume || ::stat(slot.path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
      if (BlockDeviceOfNumber(major(info.st_rdev), minor(info.st_rdev)).backingFile == backing) return l;
    }
    return '\0';
  };
  std::string loopPath;
  char letter = 0;
  {
    LoopDevice loop;
    if (const auto attached = loop.Attach(image); !attached) GTEST_SKIP() << attached.message();
    loopPath = loop.path();
    EXPECT_TRUE(QTest::qWaitFor([&] { return letterOf(loopPath) != 0; }, kHotPlugWaitMs));
    letter = letterOf(loopPath);
    ASSERT_NE(letter, 0);
    EXPECT_TRUE(harness.frame().driveLetters().contains(QChar::fromLatin1(letter)));
    ASSERT_NE(harness.MenuAction(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A')), nullptr);
    EXPECT_NE(harness.frame().driveControls()->letters().indexOf(QChar::fromLatin1(letter)), -1);
  }
  // Detached: the drive goes from the menu and the toolbar. (A loop device that a scan
  // still holds open stays until it is closed, so this one is not scanned first.)
  EXPECT_TRUE(QTest::qWaitFor([&] { return letterOf(loopPath) == 0; }, kHotPlugWaitMs));
  InstallDriveTable(DriveTable());
}

}  // namespace
