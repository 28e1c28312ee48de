// Times the used-cluster map of a FAT32 FAT held in memory: the bit map and its running
// counts that the scan makes once per FAT load for the condition test.
//
//   used_clusters_bench [benchmark flags]
//
// The sizes: 1 Mi clusters (the FAT of a 4 GiB volume of 4 KiB clusters) and 10.5 Mi
// clusters (a 42 GiB one), about half of them in use in runs of seeded lengths.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "format/ClusterMap.h"
#include "format/UsedClusters.h"
#include "format/VolumeGeometry.h"

namespace {

std::vector<uint32_t> HalfUsedFat(uint32_t clusterLimit) {
  std::vector<uint32_t> fat(clusterLimit, 0);
  uint32_t seed = 12345;
  uint32_t c = 2;
  bool used = true;
  while (c < clusterLimit) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t run = 1 + (seed >> 16) % 300;
    for (uint32_t k = 0; k < run && c < clusterLimit; ++k, ++c) fat[c] = used ? c + 1 : 0;
    used = !used;
  }
  return fat;
}

void BM_UsedClusters(benchmark::State& state) {
  const auto clusterLimit = static_cast<uint32_t>(state.range(0));
  const std::vector<uint32_t> fat = HalfUsedFat(clusterLimit);
  VolumeGeometry geometry{512, 8, 4096, 8192, 8192 + (clusterLimit - 2) * 8, clusterLimit};
  const ClusterMap clusters(geometry, fat);
  for (auto _ : state) {
    const UsedClusters used(clusters);
    benchmark::DoNotOptimize(used.UsedBefore(clusterLimit));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * clusterLimit * 4);
}
BENCHMARK(BM_UsedClusters)->Arg(1 << 20)->Arg(11010048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
