/*
 * Backs the abort flag with a non-blocking eventfd, so poll can watch it next to a socket. The
 * atomic flag is what decides; the descriptor only wakes waits.
 */
#include "media/abortflag.h"

#include <cstdint>

#include <poll.h>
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
    // The exchange makes every later set a no-op, so the counter is written at most once.
    if (flag.exchange(true))
        return;
    if (fd >= 0) {
        const uint64_t one = 1;
        // Never read back: the descriptor stays readable.
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof(one));
    }
}

bool AbortFlag::waitFor(int socket, short events, std::int64_t waitMs) const
{
    pollfd p[2] = {{socket, events, 0}, {fd, POLLIN, 0}};
    const std::int64_t slice = socket >= 0 && fd >= 0 ? LongSliceMs : ShortSliceMs;
    const std::int64_t wait = waitMs < 0 ? 0 : waitMs < slice ? waitMs : slice;
    // Only the socket's events count: a wake caused by the flag returns false, and poll ignores a
    // negative socket.
    return ::poll(p, 2, int(wait)) > 0 && p[0].revents != 0;
}
