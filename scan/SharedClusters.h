#pragma once

#include "format/UsedClusters.h"
#include "format/VolumeGeometry.h"
#include "scan/ScanTree.h"

// After a scan: every deleted file that shares a cluster with a deleted file or directory
// the evidence favours (ClusterClaims) becomes "fair", and carries why and with whom.
// Claims come from the FAT alone; no data is read.
void JudgeSharedClusters(ScanTree& tree, const VolumeGeometry& geometry, const UsedClusters& used);
