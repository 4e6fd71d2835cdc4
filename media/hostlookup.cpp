#include "media/hostlookup.h"

#include "media/monotonicclock.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

struct HostLookup::Shared
{
    std::string host;
    std::string port;
    std::string key; // host and port, in the registry of look-ups in flight
    // Written by the look-up thread before done is set; read-only afterwards.
    int status = EAI_SYSTEM;
    addrinfo* found = nullptr;
    std::atomic<bool> done{false};
    // Readable once done (never read back); -1 when the system gave none
    // (waiters then look at done in short slices).
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Shared()
    {
        if (found)
            ::freeaddrinfo(found);
        if (wake >= 0)
            ::close(wake);
    }
};

namespace {

addrinfo hintsFor(int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

struct InFlight
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<HostLookup::Shared>> lookups;
};

InFlight& inFlight()
{
    // Never destroyed: a look-up thread may still leave it during exit.
    static auto* instance = new InFlight;
    return *instance;
}

// The look-up thread: blocks in the resolver for as long as it takes, then
// hands the answer to whoever still waits.
void lookUp(std::shared_ptr<HostLookup::Shared> shared)
{
    const addrinfo hints = hintsFor(AI_NUMERICSERV);
    shared->status = ::getaddrinfo(shared->host.c_str(), shared->port.c_str(), &hints, &shared->found);
    // Out of the registry before the answer is told, so whoever hears it and
    // asks again (a camera whose name now points elsewhere) starts afresh.
    // The entry is this look-up's: one is made only where none is, and only
    // its own thread removes it.
    {
        InFlight& r = inFlight();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.lookups.erase(shared->key);
    }
    shared->done.store(true, std::memory_order_release);
    if (shared->wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(shared->wake, &one, sizeof(one));
    }
}

// The look-up of host and port in flight, joined or started; null when no
// thread could be started.
std::shared_ptr<HostLookup::Shared> startOrJoin(const QByteArray& host, const QByteArray& port)
{
    std::string key = host.toStdString() + ' ' + port.toStdString();
    InFlight& r = inFlight();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.lookups.find(key);
    if (it != r.lookups.end())
        return it->second;
    auto shared = std::make_shared<HostLookup::Shared>();
    shared->host = host.toStdString();
    shared->port = port.toStdString();
    shared->key = key;
    // Started under the lock, so the thread cannot remove the entry before
    // it is made.
    try {
        std::thread(lookUp, shared).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    r.lookups.emplace(std::move(key), shared);
    return shared;
}

} // namespace

HostLookup::~HostLookup()
{
    clear();
}

void HostLookup::clear()
{
    if (numeric)
        ::freeaddrinfo(numeric);
    numeric = nullptr;
    lookup.reset();
}

const addrinfo* HostLookup::addresses() const
{
    if (numeric)
        return numeric;
    return lookup && lookup->done.load(std::memory_order_acquire) && lookup->status == 0 ? lookup->found : nullptr;
}

HostLookup::Result HostLookup::resolve(const QByteArray& host, const QByteArray& port, const AbortFlag& abort,
                                       qint64 deadlineMs)
{
    clear();
    const addrinfo hints = hintsFor(AI_NUMERICHOST | AI_NUMERICSERV);
    const int status = ::getaddrinfo(host.constData(), port.constData(), &hints, &numeric);
    if (status == 0)
        return numeric ? Result::Found : Result::Failed;
    numeric = nullptr;
    if (status != EAI_NONAME)
        return Result::Failed;

    lookup = startOrJoin(host, port);
    if (!lookup)
        return Result::Failed;
    while (!lookup->done.load(std::memory_order_acquire)) {
        if (abort) {
            lookup.reset();
            return Result::Aborted;
        }
        const qint64 left = deadlineMs - monotonicMs();
        if (left <= 0) {
            lookup.reset();
            return Result::Deadline;
        }
        // In short slices when the look-up or the flag has no descriptor.
        abort.waitFor(lookup->wake, POLLIN, left);
    }
    return addresses() ? Result::Found : Result::Failed;
}
