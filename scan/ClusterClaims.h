#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/UsedClusters.h"
#include "format/VolumeGeometry.h"

// The clusters deleted files would be recovered from and deleted directories were read
// from, set side by side: two files cannot both be whole in one cluster. Where several
// claim a cluster, the claim the evidence favours keeps its judgement and the others lose:
// a deleted directory (its cluster held valid entries) over any file, else the file with
// the later modification time, then the later creation time; claims of equal times all
// lose to each other. Claims are runs of clusters, sorted and swept once, so the cost
// grows with the claims and never with the volume's clusters.
class ClusterClaims {
 public:
  struct Run {
    uint32_t first = 0;
    uint32_t end = 0;  // one past the last cluster
  };
  struct Claimant {
    uint64_t written = 0;  // modification date and time, comparable as numbers
    uint64_t created = 0;  // creation date, time and hundredths, likewise
    int32_t index = 0;     // the record it stands for
    bool isDirectory = false;
  };
  // A claimant that another, favoured one shares a cluster with.
  struct Loss {
    int32_t index = 0;
    int32_t other = 0;
    bool otherIsDirectory = false;
    bool sameTimes = false;  // the two are of equal evidence
    uint32_t cluster = 0;    // the first cluster found shared
  };

  ClusterClaims(const VolumeGeometry& geometry, const UsedClusters& used);

  // The clusters a recovery takes for a file of size bytes from startCluster: the free
  // clusters from there on in cluster order, passing over used ones, once round from the
  // volume's end to its first data cluster and no further than back to the start; as
  // runs, in the order taken. Nothing for an empty file or a start outside the data area.
  std::vector<Run> GatherRuns(uint32_t startCluster, uint32_t size) const;

  // Room for this many claimants and as many claims, so that a scan's claims are allocated
  // once rather than grown (more are still taken).
  void Reserve(size_t claimants);
  // Adds a claim of runs for the claimant; a directory's claim is the cluster it was read
  // from.
  void Add(const Claimant& claimant, std::span<const Run> runs);
  // Every claimant that loses, once, with the first favoured claimant it lost to, in the
  // order of their records. Sorts the claims in place rather than keeping a copy.
  std::vector<Loss> Judge();

 private:
  // The first free data cluster from c on, or clusterLimit when there is none.
  uint32_t NextFree(uint32_t c) const;
  // One past the free run that starts at the free cluster c.
  uint32_t FreeRunEnd(uint32_t c) const;

  struct Claim {
    Run run;
    uint32_t claimant = 0;  // into claimants_
  };
  // True when claimant a is favoured over b; neither when of equal evidence.
  bool Favoured(uint32_t a, uint32_t b) const;

  const VolumeGeometry& geometry_;
  const UsedClusters& used_;
  std::vector<Claimant> claimants_;
  std::vector<Claim> claims_;
};
