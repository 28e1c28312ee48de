/*
 * Builds the test floppy in two stages: seeded host files are written into the given directory,
 * then copied into a freshly formatted FAT12 image there, where some entries are deleted again. A
 * failure at either stage comes back as a failed assertion.
 */
#include "tests/ui/support/ExplorerImage.h"

#include <stdexcept>

#include "fixtures/SeededContent.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"

testing::AssertionResult MakeExplorerImage(const std::string& directory, std::string* imagePath) {
  const std::string report = directory + "/report.bin";
  const std::string notes = directory + "/notes.txt";
  const std::string big = directory + "/big.bin";
  try {
    WriteFileBytes(report, SeededContent(1234, 1));
    WriteFileBytes(notes, SeededContent(6, 2));
    WriteFileBytes(big, SeededContent(3000, 3));
  } catch (const std::runtime_error& error) {
    // Returns before imagePath is set; a failure in a later image step leaves it set.
    return testing::AssertionFailure() << error.what();
  }
  *imagePath = directory + "/explorer.img";
  const RealImage image(*imagePath);
  // Everything is created before anything is deleted, so that no new entry reuses a
  // deleted slot.
  for (testing::AssertionResult step :
       {image.Format(FatType::kFat12, 1474560), image.CopyIn(report, "::/Report 2001.txt"),
        image.MakeDir("::/KEEP"), image.CopyIn(notes, "::/KEEP/NOTES.TXT"),
        image.CopyIn(report, "::/KEEP/Old letter.txt"), image.MakeDir("::/KEEP/INNER"),
        image.CopyIn(big, "::/KEEP/INNER/GONE.BIN"), image.MakeDir("::/TRASH"), image.CopyIn(notes, "::/TRASH/A.TXT"),
        image.MakeDir("::/EMPTY"), image.Delete("::/Report 2001.txt"), image.Delete("::/KEEP/Old letter.txt"),
        image.Delete("::/KEEP/INNER/GONE.BIN"), image.DeleteTree("::/TRASH")}) {
    // The braced list has already run every step, left to right, so this reports the earliest
    // failure without having stopped the steps after it.
    if (!step) return step;
  }
  return testing::AssertionSuccess();
}
