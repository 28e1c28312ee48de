#include "tests/support/ScanFixture.h"

#include <ostream>
#include <stdexcept>

#include "platform/InstalledDriveTable.h"

void RecordingProgress::SetRange(uint16_t minimum, uint16_t maximum) {
  log_.push_back("range " + std::to_string(minimum) + " " + std::to_string(maximum));
}
void RecordingProgress::SetStep(int step) { log_.push_back("step " + std::to_string(step)); }
void RecordingProgress::SetPos(int position) { log_.push_back("pos " + std::to_string(position)); }
void RecordingProgress::StepIt() { log_.push_back("stepit"); }
void RecordingProgress::SetStatusText(const std::string& text) { log_.push_back("status " + text); }

std::unique_ptr<ScanProgress> TestScanHost::CreateScanProgress() {
  ++progressCreated;
  // The display writes into the host's own log, so the lines remain after the display is
  // destroyed, and a further scan with the same host appends to them.
  return std::make_unique<RecordingProgress>(progressLog);
}

ScanFixture::ScanFixture(const FatImageBuilder& image, char letter, std::vector<std::string> extraArguments)
    : letter_(letter) {
  imagePath_ = (dir_ / "volume.img").string();
  if (!image.WriteTo(imagePath_)) throw std::runtime_error("cannot write " + imagePath_);
  Install(std::move(extraArguments));
}

ScanFixture::ScanFixture(const std::string& imagePath, char letter, std::vector<std::string> extraArguments)
    : imagePath_(imagePath), letter_(letter) {
  Install(std::move(extraArguments));
}

void ScanFixture::Install(std::vector<std::string> extraArguments) {
  // The fixture's own drive comes first, for example "C=/tmp/x/volume.img", followed by the extra
  // letters.
  std::vector<std::string> arguments{std::string(1, letter_) + "=" + imagePath_};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  DriveTableResult table = DriveTable::FromArguments(arguments);
  // Throwing here leaves nothing to undo: the table is not installed and the device not yet open,
  // which matters because a constructor that throws does not run the destructor.
  if (!table.errors.empty()) throw std::runtime_error("drive table: " + table.errors.front());
  InstallDriveTable(table.table);
  device_ = CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

ScanFixture::~ScanFixture() { CloseHandle(device_); }

std::unique_ptr<CFatVolume> ScanFixture::ScanFat(ScanHost* host) {
  // The volume is handed the fixture's own device handle, which the fixture closes, so keep the
  // fixture alive while the volume is in use.
  return std::make_unique<CFatVolume>(letter_, SCAN_WITH_PROGRESS, device_, host);
}

std::unique_ptr<CFat32Volume> ScanFixture::ScanFat32(ScanHost* host) {
  return std::make_unique<CFat32Volume>(letter_, SCAN_WITH_PROGRESS, device_, host);
}

// Bits beyond the width are dropped: 0x1FF with width 8 writes 0xFF. A width other than 8, 16 or
// 32 writes nothing and gives false.
bool ApplyBootPoke(FatImageBuilder& image, const BootPoke& poke) {
  switch (poke.width) {
    case 8: return image.SetBoot8(poke.offset, static_cast<uint8_t>(poke.value));
    case 16: return image.SetBoot16(poke.offset, static_cast<uint16_t>(poke.value));
    case 32: return image.SetBoot32(poke.offset, poke.value);
    default: return false;
  }
}

std::ostream& operator<<(std::ostream& out, const RecordSummary& record) {
  return out << "{\"" << record.name << "\", depth " << record.depth << ", kind " << record.kind << ", holds "
             << record.holdsDeleted << "}";
}

std::vector<RecordSummary> Summaries(const CDeletedEntryArray& entries) {
  std::vector<RecordSummary> summaries;
  for (const DeletedEntry& record : entries.Records()) {
    summaries.push_back({record.name, record.depth, record.kind, record.holdsDeleted});
  }
  return summaries;
}

// The result points at the record itself, not at a copy, so it holds just as long as the array
// keeps its records in place.
const DeletedEntry* FindRecord(const CDeletedEntryArray& entries, const std::string& name) {
  for (const DeletedEntry& record : entries.Records()) {
    if (name == record.name) return &record;
  }
  return nullptr;
}

testing::AssertionResult AddDirectoriesSharingATail(FatImageBuilder& image, uint32_t deletedFiles) {
  const std::vector<uint32_t> tail = image.AllocateChain(1000);
  if (tail.size() != 1000) return testing::AssertionFailure() << "no room for the shared tail";
  // One cluster is taken to hold 16 slots, which at 32 bytes each is 512 bytes; a larger
  // deletedFiles is cut to that.
  for (uint32_t slot = 0; slot < deletedFiles && slot < 16; ++slot) {
    FatImageBuilder::Slot entry = FatImageBuilder::ShortEntry(
        "SHARED" + std::to_string(slot / 10) + std::to_string(slot % 10) + "TXT", FatImageBuilder::kAttrArchive, 0, 0);
    // The mark replaces the first character of the 11-character name, so SHARED07TXT loses its S.
    entry[0] = FatImageBuilder::kDeletedMark;
    if (!image.WriteSlot(FatImageBuilder::Directory{tail[0], 0}, slot, entry)) {
      return testing::AssertionFailure() << "cannot write slot " << slot;
    }
  }
  for (int d = 0; d < 4; ++d) {
    const auto dir = image.MakeDirectory(image.Root(), "DIR" + std::to_string(d));
    if (!dir) return testing::AssertionFailure() << "cannot make DIR" << d;
    // A full first cluster of live entries, so the walk goes on into the shared tail.
    for (uint32_t slot = 2; slot < 16; ++slot) {
      if (!image.WriteSlot(*dir, slot, FatImageBuilder::ShortEntry("LIVE" + std::to_string(slot) + "   TXT", 0x20, 0, 0))) {
        return testing::AssertionFailure() << "cannot write a live entry of DIR" << d;
      }
    }
    // All four directories link to the same tail[0], so each chain runs through its own cluster
    // and then the 1000 shared ones.
    if (!image.SetFat(dir->cluster, tail[0])) return testing::AssertionFailure() << "cannot chain DIR" << d;
  }
  return testing::AssertionSuccess();
}
