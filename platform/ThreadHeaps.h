#pragma once

// Makes the C library grow each thread's heap in large steps. The scan's threads each grow
// a heap of their own as they find records; grown in the default steps of 128 KiB, a scan
// of 50,000 records makes a thousand mprotect calls, each holding the address-space lock
// that every thread's page faults wait on meanwhile, and in large steps a few dozen. Room
// reserved is not memory used until it is touched. It also fixes at 128 KiB the size from
// which a block gets a mapping of its own (the C library would otherwise raise it to the
// size of the blocks freed): a buffer made and freed for each of many items is best sized
// to the item. Called once, first thing in main.
void GrowThreadHeapsInLargeSteps();
