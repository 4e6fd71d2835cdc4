#include "media/abortflag.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

AbortFlag::AbortFlag()
    : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

AbortFlag::~AbortFlag()
{
    if (fd >= 0)
        ::close(fd);
}

void AbortFlag::set()
{
    if (flag.exchange(true))
        return;
    if (fd >= 0) {
        const uint64_t one = 1;
        // Never read back: the descriptor stays readable.
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof(one));
    }
}
