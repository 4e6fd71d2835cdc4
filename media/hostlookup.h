#pragma once

#include "media/abortflag.h"

#include <QByteArray>

#include <memory>

struct addrinfo;

// The addresses of a stream's host, found so that an abort flag and a
// deadline end the wait at once, also while a name server never answers.
//
// A numeric address (the common case) is converted on the calling thread
// and never waits. A host name is looked up with the system's resolver on a
// detached thread of its own, and the caller waits for that thread's answer,
// its abort flag and its deadline together; when the flag or the deadline
// ends the wait, the caller leaves the look-up behind.
//
// Why a thread of our own: glibc's resolver cannot be ended from outside.
// getaddrinfo blocks for the name servers' own time-out (minutes with a dead
// one), and gai_cancel cannot cancel a request of getaddrinfo_a that has
// started, so a caller that leaves needs the same shared ownership of the
// request either way; getaddrinfo_a adds a capped pool of threads shared by
// the process, where stuck names queue the others, and a notification thread
// per answer. A plain thread per name in flight is the smaller road.
//
// Ownership: the answer lives in state shared by the look-up thread and
// everyone waiting for it; the last of them frees it, so nothing dangles
// whoever ends first. Callers asking for the same host and port while a
// look-up runs join it, so a page of cells of one recorder, and their retries
// while a name server is dead, hold one thread instead of one per cell and
// attempt. A look-up still running at process exit touches only its shared
// state and a registry that is never destroyed.
//
// Threads: one object belongs to one thread; the abort flag is set from elsewhere.
class HostLookup
{
public:
    enum class Result {
        Found,
        Failed,   // the resolver found no address (or no thread could be started)
        Aborted,  // the abort flag was set
        Deadline, // the deadline passed first
    };

    HostLookup() = default;
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Finds the TCP addresses of host (without IPv6 brackets) at port (in
    // digits) before deadlineMs (a time of monotonicMs()). A new call drops
    // the previous answer.
    Result resolve(const QByteArray& host, const QByteArray& port, const AbortFlag& abort, qint64 deadlineMs);

    // The addresses of the last call that found some, in the resolver's
    // order; owned by this object and valid until it goes or resolves again.
    const addrinfo* addresses() const;

    // One look-up of a name in flight (defined in the source).
    struct Shared;

private:
    void clear();

    addrinfo* numeric = nullptr;    // a numeric address, converted here; owned
    std::shared_ptr<Shared> lookup; // a name's look-up, shared with its thread
};
