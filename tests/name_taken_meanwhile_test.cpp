// A name that is free when the writer tests it and taken when it creates the file, as when
// another run writes into the same destination at the same moment: the file is reported
// as existing, and never written again under a default name.
//
// The moment in between is made certain by hiding one name from the existence test: this
// program's own fstatat stands in front of the C library's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixtures/FatImageBuilder.h"
#include "recovery/RecoverResult.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ScanFixture.h"
#include "volume/FatVolume.h"

namespace {
const char* hiddenName = nullptr;  // the name fstatat says is not there
}  // namespace

extern "C" int fstatat(int directory, const char* path, struct stat* info, int flags) {
  if (hiddenName != nullptr && std::strcmp(path, hiddenName) == 0) {
    errno = ENOENT;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_newfstatat, directory, path, info, flags));
}

namespace {

namespace fs = std::filesystem;

TEST(NameTakenMeanwhile, IsReportedAsExistingAndNotWrittenUnderADefaultName) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto file = b.AddFile(b.Root(), "Report.txt", "the volume's report");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  TempDir out;
  WriteFileBytes(out / "Report.txt", std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'});
  ScanFixture fixture(b, 'A', {"D=" + out.path().string()});
  TestScanHost host;
  host.destination = "D:\\";
  const auto scanner = fixture.ScanFat(&host);
  const DeletedEntry* record = FindRecord(*scanner->entries, "Report.txt");
  ASSERT_NE(record, nullptr);
  const auto index = static_cast<int>(record - &(*scanner->entries)[0]);

  hiddenName = "Report.txt";
  const int code = scanner->RecoverFile(index);
  hiddenName = nullptr;
  EXPECT_EQ(code, RECOVER_NAME_EXISTS);
  EXPECT_EQ(Listing(out.path()), std::set<std::string>{"Report.txt"});
  EXPECT_EQ(ReadFileBytes(out / "Report.txt"), (std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'}));
}

}  // namespace
