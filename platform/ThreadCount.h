#pragma once

// How many threads the engine's work may take: one number, chosen by the front end and
// handed down through the scan's and the listing's options. The count includes the
// calling thread, so 1 runs everything on it; the results are the same with any count.

// What --threads accepts.
constexpr unsigned MIN_THREAD_COUNT = 1;
constexpr unsigned MAX_THREAD_COUNT = 64;
// Beyond this many the scan's walks and the listing's blocks gain nothing: the scan takes
// the walks on one thread, and the writing thread writes the blocks one after another.
constexpr unsigned MAX_DEFAULT_THREAD_COUNT = 8;

// The count when the front end names none: one a core, at most MAX_DEFAULT_THREAD_COUNT;
// 1 on a machine that does not say how many cores it has.
unsigned DefaultThreadCount();
