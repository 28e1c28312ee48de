// The places offered as destinations beside the drive letters: the mounts of a mountinfo
// text that are writable file systems under the desktop's mount roots, never the scanned
// volume's own, and the home directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DestinationPlaces.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Paths(const std::vector<DestinationPlace>& places) {
  std::vector<std::string> paths;
  for (const DestinationPlace& place : places) paths.push_back(place.label + "=" + place.hostPath);
  return paths;
}

TEST(MountInfoParse, ReadsDeviceMountPointOptionsAndSourceAndUndoesEscapes) {
  const std::vector<MountEntry> mounts = DestinationPlaces::ParseMountInfo(
      "22 1 8:17 / /media/ana/MY\\040CARD rw,nosuid shared:5 - vfat /dev/sdb1 rw,uid=1000\n"
      "23 1 0:45 / /mnt/ro ro,relatime - fuse.fusefat /work/card.img ro\n"
      "garbage line\n"
      "24 1 x:1 / /mnt/bad rw - ext4 /dev/sda1 rw\n");
  ASSERT_EQ(mounts.size(), 2U);
  EXPECT_EQ(mounts[0].device, makedev(8, 17));
  EXPECT_EQ(mounts[0].mountPoint, "/media/ana/MY CARD");
  EXPECT_EQ(mounts[0].source, "/dev/sdb1");
  EXPECT_FALSE(mounts[0].readOnly);
  EXPECT_EQ(mounts[1].mountPoint, "/mnt/ro");
  EXPECT_EQ(mounts[1].source, "/work/card.img");
  EXPECT_TRUE(mounts[1].readOnly);
}

class WritableMountsTest : public testing::Test {
 protected:
  void SetUp() override {
    media = dir / "media";
    for (const char* name : {"STICK", "CARD", "SCANNED", "LOCKED", "RO", "IMAGE"}) fs::create_directories(media / name);
    fs::permissions(media / "LOCKED", fs::perms::owner_read | fs::perms::owner_exec);
    image = (dir / "card.img").string();
  }
  void TearDown() override { fs::permissions(media / "LOCKED", fs::perms::owner_all); }

  std::string Line(int id, const std::string& numbers, const std::string& point, const std::string& options,
                   const std::string& source) {
    return std::to_string(id) + " 1 " + numbers + " / " + point + " " + options + " - vfat " + source + " rw\n";
  }

  TempDir dir;
  fs::path media;
  std::string image;
};

TEST_F(WritableMountsTest, OffersWritableMountsUnderTheRootsButNeverTheScannedVolume) {
  const std::string root = media.string();
  const std::string text = Line(1, "8:17", root + "/STICK", "rw", "/dev/sdb1") +
                           Line(2, "8:33", root + "/CARD", "rw,nosuid", "/dev/sdc1") +
                           Line(3, "7:0", root + "/SCANNED", "rw", "/dev/loop0") +
                           Line(4, "8:49", root + "/RO", "ro", "/dev/sdd1") +
                           Line(5, "0:51", root + "/IMAGE", "rw", image) +
                           Line(6, "8:1", root, "rw", "/dev/sda1") +       // the root itself
                           Line(7, "8:2", "/srv/other", "rw", "/dev/sda2") +  // not under a root
                           Line(8, "8:17", root + "/STICK", "rw", "/dev/sdb1") +  // mounted again
                           Line(9, "8:65", root + "/LOCKED", "rw", "/dev/sde1");
  ScannedVolume scanned;
  scanned.device = makedev(7, 0);
  scanned.path = image;
  const std::vector<DestinationPlace> places =
      DestinationPlaces::WritableMounts(DestinationPlaces::ParseMountInfo(text), {root}, scanned);
  // A mount point the user may not write to is left out; root may write anywhere.
  std::vector<std::string> expected = {"STICK=" + root + "/STICK", "CARD=" + root + "/CARD"};
  if (::geteuid() == 0) expected.push_back("LOCKED=" + root + "/LOCKED");
  EXPECT_EQ(Paths(places), expected);
}

TEST_F(WritableMountsTest, WithoutAScannedVolumeEveryWritableMountIsOffered) {
  const std::string root = media.string();
  const std::string text = Line(1, "7:0", root + "/SCANNED", "rw", "/dev/loop0") + Line(2, "0:51", root + "/IMAGE", "rw", image);
  EXPECT_EQ(Paths(DestinationPlaces::WritableMounts(DestinationPlaces::ParseMountInfo(text), {root}, ScannedVolume{})),
            (std::vector<std::string>{"SCANNED=" + root + "/SCANNED", "IMAGE=" + root + "/IMAGE"}));
}

TEST(HomeDirectory, ComesFromHomeWithoutATrailingSlashAndMustBeADirectory) {
  TempDir dir;
  const std::string saved = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", (dir.path().string() + "/").c_str(), 1);
  EXPECT_EQ(DestinationPlaces::HomeDirectory(), dir.path().string());
  const std::vector<DestinationPlace> places = DestinationPlaces::Find(ScannedVolume{});
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.front().label, "Home");
  EXPECT_EQ(places.front().hostPath, dir.path().string());
  setenv("HOME", (dir.path() / "missing").c_str(), 1);
  EXPECT_EQ(DestinationPlaces::HomeDirectory(), "");
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace
