#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "platform/InstalledDriveTable.h"
#include "platform/Vwin32Device.h"
#include "scan/DeletedEntryArray.h"
#include "scan/ScanHost.h"
#include "tests/support/TempDir.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

// A progress display that records what the scan told it.
class RecordingProgress : public ScanProgress {
 public:
  explicit RecordingProgress(std::vector<std::string>& log) : log_(log) {}
  void SetRange(uint16_t minimum, uint16_t maximum) override;
  void SetStep(int step) override;
  void SetPos(int position) override;
  void StepIt() override;
  void SetStatusText(const std::string& text) override;

 private:
  std::vector<std::string>& log_;
};

// The scanner's document in tests.
class TestScanHost : public ScanHost {
 public:
  bool FindLongNames() const override { return findLongNames; }
  std::unique_ptr<ScanProgress> CreateScanProgress() override;
  std::string DestinationPath() const override { return destination; }

  bool findLongNames = true;
  std::string destination;
  std::vector<std::string> progressLog;  // "range 0 3", "step 1", "pos 0", "stepit", "status ..."
  int progressCreated = 0;
};

// An image file in a temporary directory, installed as a raw volume at a drive letter,
// with a sector device open over it.
class ScanFixture {
 public:
  ScanFixture(const FatImageBuilder& image, char letter = 'C', std::vector<std::string> extraArguments = {});
  // An image file made elsewhere (mkfs.fat, mtools); extraArguments fill more letters.
  ScanFixture(const std::string& imagePath, char letter = 'C', std::vector<std::string> extraArguments = {});
  ~ScanFixture();
  ScanFixture(const ScanFixture&) = delete;
  ScanFixture& operator=(const ScanFixture&) = delete;

  std::unique_ptr<CFatVolume> ScanFat(ScanHost* host = nullptr);
  std::unique_ptr<CFat32Volume> ScanFat32(ScanHost* host = nullptr);
  HANDLE device() const { return device_; }
  const std::string& imagePath() const { return imagePath_; }
  const TempDir& dir() const { return dir_; }
  char letter() const { return letter_; }

 private:
  void Install(std::vector<std::string> extraArguments);

  TempDir dir_;
  std::string imagePath_;
  char letter_;
  HANDLE device_ = nullptr;
};

// Four root directories "DIR0" to "DIR3", each a full cluster of live entries whose chain
// goes on into one shared tail of 1000 clusters, whose first cluster holds deletedFiles
// deleted files "#HARED00.TXT", "#HARED01.TXT", ... (at most 16): every directory's walk
// reads the whole tail, so the volume's budget of clusters lets only two of them be read.
testing::AssertionResult AddDirectoriesSharingATail(FatImageBuilder& image, uint32_t deletedFiles);

// One boot sector field to overwrite: its offset, its width in bits (8, 16 or 32), the value.
struct BootPoke {
  size_t offset;
  int width;
  uint32_t value;
};
// Writes the field into the image's boot sector; false when it does not fit.
bool ApplyBootPoke(FatImageBuilder& image, const BootPoke& poke);

// The fields of a record that tree-shape tests compare.
struct RecordSummary {
  std::string name;
  int32_t depth;
  int32_t kind;
  int32_t holdsDeleted;
  bool operator==(const RecordSummary&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RecordSummary& record);
std::vector<RecordSummary> Summaries(const CDeletedEntryArray& entries);
// The record named name (first match), or null.
const DeletedEntry* FindRecord(const CDeletedEntryArray& entries, const std::string& name);
