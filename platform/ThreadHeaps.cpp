#include "platform/ThreadHeaps.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's features

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
constexpr int kHeapGrowthBytes = 2 << 20;
}  // namespace

void GrowThreadHeapsInLargeSteps() {
#ifdef __GLIBC__
  mallopt(M_TOP_PAD, kHeapGrowthBytes);
#endif
}
