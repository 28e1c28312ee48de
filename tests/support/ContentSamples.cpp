#include "tests/support/ContentSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/RealImage.h"

namespace fs = std::filesystem;

namespace {
void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

std::vector<uint8_t> Box(const std::string& type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> box;
  AppendBe32(box, static_cast<uint32_t>(body.size() + 8));
  AppendText(box, type);
  box.insert(box.end(), body.begin(), body.end());
  return box;
}

// Lines of words, as a text file holds them.
std::string SampleText(size_t bytes) {
  std::string text;
  std::mt19937 random(7);
  static const char* const kWords[] = {"recovery", "cluster", "photo", "card", "directory", "über", "naïve", "file"};
  for (int line = 1; text.size() < bytes; ++line) {
    text += "Line " + std::to_string(line) + ":";
    for (int w = 0; w < 8; ++w) text += std::string(" ") + kWords[random() % 8];
    text += "\n";
  }
  return text;
}

testing::AssertionResult Tool(const std::vector<std::string>& argv, const fs::path& directory) {
  std::vector<std::string> inDirectory = {"env", "-C", directory.string()};
  inDirectory.insert(inDirectory.end(), argv.begin(), argv.end());
  return ToolSucceeds(inDirectory);
}

// Files that the archives hold: text, and noise that deflate cannot shrink.
void MakeArchiveMembers(const fs::path& directory, size_t bytes) {
  const std::string text = SampleText(bytes / 2);
  WriteWholeFile(directory / "notes.txt", std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<uint8_t> noise(bytes / 2);
  std::mt19937 random(11);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  WriteWholeFile(directory / "noise.bin", noise);
}
}  // namespace

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> MakeSamplePdf(int pages) {
  std::vector<uint8_t> pdf;
  std::vector<size_t> offsets;
  AppendText(pdf, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  const auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    AppendText(pdf, std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
  };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int p = 0; p < pages; ++p) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 2 * p) + " 0 R >>");
    std::string stream;
    for (int line = 0; line < 40; ++line) {
      stream += "BT /F1 10 Tf 72 " + std::to_string(720 - 16 * line) + " Td (Page " + std::to_string(p + 1) +
                ", line " + std::to_string(line) + ") Tj ET\n";
    }
    object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
  }
  const size_t xref = pdf.size();
  AppendText(pdf, "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n");
  for (const size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
    AppendText(pdf, entry);
  }
  AppendText(pdf, "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                      std::to_string(xref) + "\n%%EOF\n");
  return pdf;
}

std::vector<uint8_t> MakeSampleMp4(size_t mdatBytes) {
  std::vector<uint8_t> ftyp;
  AppendText(ftyp, "isom");
  AppendBe32(ftyp, 0x200);
  AppendText(ftyp, "isomiso2mp41");
  std::vector<uint8_t> mvhd(100, 0);
  std::vector<uint8_t> tkhd(84, 0);
  std::vector<uint8_t> mdhd(24, 0);
  std::vector<uint8_t> stsd(16, 0);
  std::vector<uint8_t> stbl = Box("stsd", stsd);
  std::vector<uint8_t> minf = Box("stbl", stbl);
  std::vector<uint8_t> mdia = Box("mdhd", mdhd);
  const std::vector<uint8_t> minfBox = Box("minf", minf);
  mdia.insert(mdia.end(), minfBox.begin(), minfBox.end());
  std::vector<uint8_t> trak = Box("tkhd", tkhd);
  const std::vector<uint8_t> mdiaBox = Box("mdia", mdia);
  trak.insert(trak.end(), mdiaBox.begin(), mdiaBox.end());
  std::vector<uint8_t> moov = Box("mvhd", mvhd);
  const std::vector<uint8_t> trakBox = Box("trak", trak);
  moov.insert(moov.end(), trakBox.begin(), trakBox.end());
  std::vector<uint8_t> data(mdatBytes);
  std::mt19937 random(5);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> file = Box("ftyp", ftyp);
  for (const std::vector<uint8_t>& box : {Box("moov", moov), Box("mdat", data)}) file.insert(file.end(), box.begin(), box.end());
  return file;
}

testing::AssertionResult MakeContentSample(const std::string& kind, const fs::path& directory, size_t bytesWanted,
                                           ContentSample& sample) {
  fs::create_directories(directory);
  const std::string side = std::to_string(std::max<size_t>(64, static_cast<size_t>(std::sqrt(static_cast<double>(bytesWanted) / 2.0))));
  const std::string seconds = std::to_string(std::max<size_t>(1, bytesWanted / 16000));
  testing::AssertionResult made = testing::AssertionSuccess();
  if (kind == "jpeg") {
    sample.name = "photo.jpg";
    made = Tool({"convert", "-seed", "3", "-size", side + "x" + side, "plasma:fractal", "-quality", "92", sample.name},
                directory);
  } else if (kind == "png") {
    sample.name = "picture.png";
    made = Tool({"convert", "-seed", "4", "-size", side + "x" + side, "plasma:fractal", sample.name}, directory);
  } else if (kind == "gif") {
    sample.name = "drawing.gif";
    made = Tool({"convert", "-seed", "5", "-size", side + "x" + side, "plasma:fractal", sample.name}, directory);
  } else if (kind == "zip" || kind == "jar" || kind == "docx") {
    MakeArchiveMembers(directory, bytesWanted);
    sample.name = kind == "zip" ? "archive.zip" : kind == "jar" ? "program.jar" : "letter.docx";
    std::vector<std::string> members = {"notes.txt", "noise.bin"};
    if (kind == "docx") {
      WriteWholeFile(directory / "[Content_Types].xml", {'<', 'T', 'y', 'p', 'e', 's', '/', '>'});
      members.insert(members.begin(), "[Content_Types].xml");
    }
    std::vector<std::string> argv = {"zip", "-q", "-X", sample.name};
    argv.insert(argv.end(), members.begin(), members.end());
    made = Tool(argv, directory);
  } else if (kind == "odt") {
    MakeArchiveMembers(directory, bytesWanted);
    const std::string mimetype = "application/vnd.oasis.opendocument.text";
    WriteWholeFile(directory / "mimetype", std::vector<uint8_t>(mimetype.begin(), mimetype.end()));
    sample.name = "report.odt";
    made = Tool({"zip", "-q", "-X", "-0", sample.name, "mimetype"}, directory);
    if (made) made = Tool({"zip", "-q", "-X", sample.name, "notes.txt", "noise.bin"}, directory);
  } else if (kind == "pdf") {
    sample.name = "paper.pdf";
    WriteWholeFile(directory / sample.name, MakeSamplePdf(std::max<int>(1, static_cast<int>(bytesWanted / 2400))));
  } else if (kind == "wav") {
    sample.name = "voice.wav";
    made = Tool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", sample.name, "synth", seconds, "pinknoise"}, directory);
  } else if (kind == "ogg") {
    sample.name = "song.ogg";
    made = Tool({"sox", "-n", "-r", "44100", "-c", "2", sample.name, "synth", seconds, "pinknoise"}, directory);
  } else if (kind == "mp3") {
    sample.name = "track.mp3";
    made = Tool({"sox", "-n", "-r", "44100", "-c", "2", "noise.wav", "synth", seconds, "pinknoise"}, directory);
    if (made) made = Tool({"lame", "--quiet", "-b", "128", "noise.wav", sample.name}, directory);
  } else if (kind == "avi" || kind == "mp4") {
    sample.name = kind == "avi" ? "clip.avi" : "clip.mp4";
    made = Tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc=duration=" + seconds + ":size=160x120:rate=10", "-c:v", kind == "avi" ? "mjpeg" : "mpeg4",
                 sample.name},
                directory);
  } else if (kind == "gz" || kind == "xz") {
    const std::string text = SampleText(bytesWanted * 3);
    WriteWholeFile(directory / "log.txt", std::vector<uint8_t>(text.begin(), text.end()));
    sample.name = "log.txt." + kind;
    made = Tool({kind == "gz" ? "gzip" : "xz", "-k", "-f", "log.txt"}, directory);
  } else if (kind == "txt") {
    sample.name = "readme.txt";
    const std::string text = SampleText(bytesWanted);
    WriteWholeFile(directory / sample.name, std::vector<uint8_t>(text.begin(), text.end()));
  } else {
    return testing::AssertionFailure() << "no sample of kind " << kind;
  }
  if (!made) return made;
  sample.bytes = ReadWholeFile(directory / sample.name);
  if (sample.bytes.empty()) return testing::AssertionFailure() << "the " << kind << " sample came out empty";
  return testing::AssertionSuccess();
}
