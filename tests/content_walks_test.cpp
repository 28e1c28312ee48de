// The content check's format walks, on whole files made by Debian's tools and on the same
// files cut short, partly overwritten with noise, with a byte flipped and with a length
// that points past the end.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "content/ContentCheck.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/TempDir.h"

namespace {
constexpr size_t kSampleBytes = 96 << 10;

// Where a check must put the first failing byte of a damaged file.
enum class Expect {
  kIntact,
  kDamagedNotBefore,  // damaged at or after the first changed byte, inside the file
  kDamagedNotAfter,   // damaged at or before the last changed byte (a checksum's unit or where bytes ran out)
  kDamagedNear,       // as kDamagedNotAfter, or a decoder's few bytes of look-ahead behind it
};
constexpr size_t kDecoderLookAhead = 1024;

struct Mutation {
  const char* name;
  Expect expect;
  // Changes the bytes; first and last: the range of bytes changed (or where the cut is).
  std::function<void(std::vector<uint8_t>&, size_t& first, size_t& last)> apply;
};

struct WalkCase {
  const char* kind;
  Mutation mutation;
};

std::string CaseName(const testing::TestParamInfo<WalkCase>& info) {
  return std::string(info.param.kind) + "_" + info.param.mutation.name;
}

// The samples, made once for the whole program in a directory that the program's test
// environment removes at its end.
class Samples : public testing::Environment {
 public:
  static const ContentSample& Get(const std::string& kind) {
    auto found = instance_->made_.find(kind);
    if (found == instance_->made_.end()) {
      ContentSample sample;
      if (!instance_->directory_) instance_->directory_ = std::make_unique<TempDir>();
      const testing::AssertionResult ok =
          MakeContentSample(kind, instance_->directory_->path() / kind, kSampleBytes, sample);
      if (!ok) ADD_FAILURE() << ok.message();
      found = instance_->made_.emplace(kind, sample).first;
    }
    return found->second;
  }
  void TearDown() override {
    made_.clear();
    directory_.reset();
  }
  static Samples* instance_;

 private:
  std::unique_ptr<TempDir> directory_;
  std::map<std::string, ContentSample> made_;
};
Samples* Samples::instance_ = static_cast<Samples*>(testing::AddGlobalTestEnvironment(new Samples));

Mutation Whole() {
  return {"whole", Expect::kIntact, [](std::vector<uint8_t>&, size_t&, size_t&) {}};
}

Mutation Truncated() {
  return {"truncated", Expect::kDamagedNotAfter, [](std::vector<uint8_t>& b, size_t& first, size_t& last) {
            b.resize(b.size() * 6 / 10);
            first = last = b.size();
          }};
}

// A later file's bytes over the middle fifth, as a gather that took another file's cluster
// leaves them.
Mutation NoiseInTheMiddle(Expect expect) {
  return {"noise_in_the_middle", expect, [](std::vector<uint8_t>& b, size_t& first, size_t& last) {
            first = b.size() * 4 / 10;
            last = b.size() * 6 / 10;
            std::mt19937 random(99);
            for (size_t i = first; i < last; ++i) b[i] = static_cast<uint8_t>(random());
            --last;
          }};
}

Mutation FlippedByte(size_t at, Expect expect) {
  return {"flipped_byte", expect, [at](std::vector<uint8_t>& b, size_t& first, size_t& last) {
            const size_t i = at < b.size() ? at : b.size() * 4 / 10;
            b[i] ^= 0x5A;
            first = last = i;
          }};
}

Mutation LengthPastTheEnd(std::function<size_t(std::vector<uint8_t>&)> setLength) {
  return {"length_past_the_end", Expect::kDamagedNotAfter, [setLength](std::vector<uint8_t>& b, size_t& first, size_t& last) {
            first = last = setLength(b);
          }};
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets of the formats' length fields.
constexpr size_t kPngFirstChunkLength = 8;
constexpr size_t kJpegFirstSegmentLength = 4;
constexpr size_t kRiffFormSize = 4;
constexpr size_t kBoxSize = 0;

std::vector<WalkCase> Cases() {
  const Expect after = Expect::kDamagedNotBefore;
  const Expect before = Expect::kDamagedNotAfter;
  std::vector<WalkCase> cases;
  const auto add = [&](const char* kind, std::vector<Mutation> mutations) {
    for (Mutation& m : mutations) cases.push_back({kind, std::move(m)});
  };
  add("jpeg", {Whole(), Truncated(), NoiseInTheMiddle(after),
               LengthPastTheEnd([](std::vector<uint8_t>& b) { b[kJpegFirstSegmentLength] = 0xFF; b[kJpegFirstSegmentLength + 1] = 0xF0; return kJpegFirstSegmentLength; })});
  add("png", {Whole(), Truncated(), NoiseInTheMiddle(before), FlippedByte(SIZE_MAX, before),
              LengthPastTheEnd([](std::vector<uint8_t>& b) { PutBe32(b, kPngFirstChunkLength, 0x7FFFFFF0); return kPngFirstChunkLength; })});
  add("gif", {Whole(), Truncated(), NoiseInTheMiddle(after)});
  add("zip", {Whole(), Truncated(), NoiseInTheMiddle(before), FlippedByte(SIZE_MAX, before)});
  add("docx", {Whole(), Truncated(), FlippedByte(SIZE_MAX, before)});
  add("odt", {Whole(), Truncated(), FlippedByte(SIZE_MAX, before)});
  add("jar", {Whole(), FlippedByte(SIZE_MAX, before)});
  // An object's missing "endobj" is reported where the object starts.
  add("pdf", {Whole(), Truncated(), NoiseInTheMiddle(before)});
  add("wav", {Whole(), Truncated(),
              LengthPastTheEnd([](std::vector<uint8_t>& b) { PutLe32(b, kRiffFormSize, static_cast<uint32_t>(b.size() * 2)); return kRiffFormSize; })});
  add("avi", {Whole(), Truncated(), NoiseInTheMiddle(after)});
  add("ogg", {Whole(), Truncated(), NoiseInTheMiddle(before), FlippedByte(SIZE_MAX, before)});
  add("mp3", {Whole(), Truncated(), NoiseInTheMiddle(after)});
  add("mp4", {Whole(), Truncated(),
              LengthPastTheEnd([](std::vector<uint8_t>& b) { PutBe32(b, kBoxSize, static_cast<uint32_t>(b.size() + 1)); return kBoxSize; })});
  add("gz", {Whole(), Truncated(), NoiseInTheMiddle(before), FlippedByte(SIZE_MAX, before)});
  add("xz", {Whole(), Truncated(), NoiseInTheMiddle(Expect::kDamagedNear), FlippedByte(SIZE_MAX, Expect::kDamagedNear)});
  add("txt", {Whole(), NoiseInTheMiddle(after)});
  return cases;
}

class ContentWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(ContentWalkTest, FindsTheDamageWhereItIs) {
  const WalkCase& c = GetParam();
  const ContentSample& sample = Samples::Get(c.kind);
  ASSERT_FALSE(sample.bytes.empty());
  std::vector<uint8_t> bytes = sample.bytes;
  size_t first = 0;
  size_t last = 0;
  c.mutation.apply(bytes, first, last);
  ContentCheck check;
  const ContentVerdict verdict = check.CheckBytes(bytes, sample.name);
  EXPECT_FALSE(verdict.format.empty()) << sample.name;
  if (c.mutation.expect == Expect::kIntact) {
    EXPECT_EQ(verdict.state, ContentState::kIntact) << verdict.Text() << ": " << verdict.what;
    return;
  }
  ASSERT_EQ(verdict.state, ContentState::kDamaged) << "changed bytes " << first << ".." << last;
  EXPECT_LE(verdict.offset, bytes.size()) << verdict.what;
  if (c.mutation.expect == Expect::kDamagedNotBefore) {
    EXPECT_GE(verdict.offset, first) << verdict.what;
  } else {
    EXPECT_LE(verdict.offset, last + (c.mutation.expect == Expect::kDamagedNear ? kDecoderLookAhead : 0)) << verdict.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ContentWalkTest, testing::ValuesIn(Cases()), CaseName);

// What is not checked, and content that does not agree with its name.
struct NamedCase {
  const char* name;
  std::string bytes;
  ContentState state;
  uint64_t offset = 0;  // of a damaged file
};

class ContentNameTest : public testing::TestWithParam<NamedCase> {};

TEST_P(ContentNameTest, TypeFromTheContentAgainstTheName) {
  ContentCheck check;
  const NamedCase& c = GetParam();
  const ContentVerdict verdict =
      check.CheckBytes(std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.name);
  EXPECT_EQ(verdict.state, c.state) << verdict.Text() << ": " << verdict.what;
  if (c.state == ContentState::kDamaged) {
    EXPECT_EQ(verdict.offset, c.offset);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ContentNameTest,
    testing::Values(NamedCase{"unknown_format", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string(600, '\x9c'),
                              ContentState::kNotChecked},
                    NamedCase{"text_under_a_photo_name.jpg", std::string(4000, 'a') + "\n", ContentState::kDamaged},
                    NamedCase{"zeros_under_a_photo_name.jpg", std::string(4096, '\0'), ContentState::kDamaged},
                    NamedCase{"text_without_extension", "plain words\nand lines\n", ContentState::kIntact},
                    NamedCase{"nul_in_text.txt", std::string("words\n") + std::string(3, '\0') + "more\n",
                              ContentState::kDamaged, 6},
                    NamedCase{"latin1_text.txt", "caf\xe9 cr\xe8me br\xfbl\xe9\n", ContentState::kIntact},
                    NamedCase{"empty_photo.jpg", "", ContentState::kDamaged}),
    [](const testing::TestParamInfo<NamedCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

// A content source that hands out a file's bytes: Check reads through it as through a file.
class BytesSource : public ContentSource {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes, bool fails = false) : bytes_(std::move(bytes)), fails_(fails) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, std::span<uint8_t> buffer) override {
    if (fails_ || offset > bytes_.size() || bytes_.size() - offset < buffer.size()) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  bool fails_;
};

TEST(ContentCheckSource, ReadsThroughTheSourceAndSaysWhenItCannot) {
  ContentCheck check;
  const ContentSample& sample = Samples::Get("png");
  BytesSource whole(sample.bytes);
  EXPECT_EQ(check.Check(whole, sample.name).state, ContentState::kIntact);
  BytesSource unreadable(sample.bytes, true);
  const ContentVerdict verdict = check.Check(unreadable, sample.name);
  EXPECT_EQ(verdict.state, ContentState::kNotChecked);
  EXPECT_EQ(verdict.Text(), "not checked");
  EXPECT_FALSE(verdict.what.empty());
}
}  // namespace
