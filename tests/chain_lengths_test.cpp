// Chain lengths of many directories over one FAT: the same answers as a walk per chain, at
// the cost of one look at each FAT entry in all.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/ChainLengths.h"
#include "format/ClusterMap.h"

namespace {

VolumeGeometry Geometry(uint32_t clusterLimit) {
  return VolumeGeometry{512, 1, 512, 33, 33 + clusterLimit - 2, clusterLimit};
}

// Chains of every kind: ends, loops with lead-ins, a leave of the range, free entries,
// chains that run into each other, FAT32's masked high bits.
TEST(ChainLengths, AgreeWithTheWalkOfEveryChain) {
  std::vector<uint32_t> fat(40, 0);
  const auto link = [&](std::vector<uint32_t> chain, uint32_t last) {
    for (size_t i = 0; i + 1 < chain.size(); ++i) fat[chain[i]] = chain[i + 1];
    fat[chain.back()] = last;
  };
  link({2, 3, 4}, 0x0FFFFFFF);
  link({5, 6, 7}, 6);        // 7 -> 6: a loop with a lead-in
  link({8}, 8);              // a loop to itself
  link({9, 10}, 90);         // out of the volume
  link({11, 12}, 3);         // runs into the first chain
  link({13, 14}, 6);         // runs into the loop
  link({15}, 0x1FFFFFF8);    // an end mark with high bits set
  link({16, 17}, 0);         // ends on a free entry
  fat[18] = 0xF0000013;      // 19 once masked
  fat[19] = 0x0FFFFFF8;
  const ClusterMap clusters(Geometry(40), fat);
  ChainLengths lengths(clusters);
  for (uint32_t c = 0; c < 45; ++c) EXPECT_EQ(lengths.Of(c), clusters.ChainLength(c)) << "cluster " << c;
  EXPECT_EQ(lengths.Of(0x10000002), clusters.ChainLength(0x10000002));
  // Asked again, nothing is walked again.
  const uint64_t visited = lengths.EntriesVisited();
  for (uint32_t c = 2; c < 40; ++c) (void)lengths.Of(c);
  EXPECT_EQ(lengths.EntriesVisited(), visited);
}

struct LoopCase {
  const char* name;
  uint32_t loopingDirectories;
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class LoopingChains : public testing::TestWithParam<LoopCase> {};

// Directories whose chains loop back to their own first cluster, or lead into one shared
// long loop: each FAT entry is looked at once however many directories there are.
TEST_P(LoopingChains, CostOneLookAtEachEntry) {
  const uint32_t n = GetParam().loopingDirectories;
  const uint32_t clusterLimit = 2 + 2 * n + 1000;
  std::vector<uint16_t> fat(clusterLimit, 0);
  for (uint32_t i = 0; i < n; ++i) fat[2 + i] = static_cast<uint16_t>(2 + i);  // each to itself
  const uint32_t ring = 2 + n;  // n lead-ins into a ring of 1000 clusters
  for (uint32_t k = 0; k < 1000; ++k) fat[ring + k] = static_cast<uint16_t>(ring + (k + 1) % 1000);
  const uint32_t leads = ring + 1000;
  for (uint32_t i = 0; i < n; ++i) fat[leads + i] = static_cast<uint16_t>(ring + i % 1000);
  const ClusterMap clusters(Geometry(clusterLimit), fat, FAT16_EOC_THRESHOLD);

  ChainLengths lengths(clusters);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(lengths.Of(2 + i), 0u);
    EXPECT_EQ(lengths.Of(leads + i), 0u);
  }
  EXPECT_LE(lengths.EntriesVisited(), uint64_t{clusterLimit});
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoopingChains,
                         testing::Values(LoopCase{"Thousand", 1000}, LoopCase{"EightThousand", 8000}),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}  // namespace
