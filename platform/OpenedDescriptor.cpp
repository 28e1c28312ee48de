#include "platform/OpenedDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

std::shared_ptr<const OpenedDescriptor> OpenedDescriptor::Take(int fd) {
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  // Never more than read access: a descriptor that could write is refused.
  if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<const OpenedDescriptor>(new OpenedDescriptor(fd));
}

OpenedDescriptor::~OpenedDescriptor() { ::close(fd_); }
