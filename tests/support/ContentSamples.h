#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whole files of the formats the content check knows, made by Debian's tools (ImageMagick,
// zip, gzip, xz, sox, lame, ffmpeg) at test time, and by the small generators below where
// no tool writes the format.
struct ContentSample {
  std::string name;  // file name with the format's extension
  std::vector<uint8_t> bytes;
};

// Makes the sample of kind in directory: "jpeg", "png", "gif", "zip", "docx", "odt", "jar",
// "pdf", "wav", "avi", "ogg", "mp3", "mp4", "gz", "xz", "txt". bytesWanted steers the size
// of the larger samples. Fails when the tool is missing or fails.
testing::AssertionResult MakeContentSample(const std::string& kind, const std::filesystem::path& directory,
                                           size_t bytesWanted, ContentSample& sample);

// A PDF of pages pages with a text stream each, its cross-reference table at the offsets
// the objects stand at.
std::vector<uint8_t> MakeSamplePdf(int pages);
// An MP4 box tree: ftyp, moov with mvhd and one trak, and an mdat of mdatBytes.
std::vector<uint8_t> MakeSampleMp4(size_t mdatBytes);

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
