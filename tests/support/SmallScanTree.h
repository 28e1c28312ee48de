#pragma once

#include "scan/ScanTree.h"

// A scan tree built by hand, small enough to cut at every index, with what the listing and
// the path walk must get right:
//   a live directory over deleted files and a live subdirectory;
//   a directory judged empty (left out) whose entry is not, so that its entry's path
//   hangs from the record before it, not from its own parent;
//   a deleted directory whose entries jump a level (depth 1, then 3, then 3 again), so
//   that the third record's path goes through the second;
//   a name with "/", "\" and a control character; a long name; a failed entry;
//   a lost-cluster folder after the root's entries, and "last D" at the end.
// RecordCount() is 13; the indices run from 0 (the drive) to 14 ("last D").
ScanTree MakeSmallScanTree();
