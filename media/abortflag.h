#pragma once

#include <atomic>
#include <cstdint>

// A flag one thread sets to end another thread's work, which also ends that
// thread's waits at once: descriptor() becomes readable when the flag is set
// and stays so, so a wait can watch it beside its socket instead of waking
// every few milliseconds to look at the flag. Setting it is final.
class AbortFlag
{
public:
    AbortFlag();
    ~AbortFlag();
    AbortFlag(const AbortFlag&) = delete;
    AbortFlag& operator=(const AbortFlag&) = delete;

    // Any thread.
    void set();
    bool isSet() const { return flag.load(std::memory_order_relaxed); }
    explicit operator bool() const { return isSet(); }

    // Readable once set; -1 when the system gave none (waits then look at
    // the flag in short slices).
    int descriptor() const { return fd; }

    // Waits up to waitMs, and at most one slice, for the events of `socket`
    // (any descriptor; a negative one is passed over) or for the flag; true
    // when the descriptor has one of them. The slice is long when both can
    // wake the wait, short when either cannot (the caller then looks at the
    // flag, or at what it waits for, between slices).
    bool waitFor(int socket, short events, std::int64_t waitMs) const;
    static constexpr int ShortSliceMs = 25;
    static constexpr int LongSliceMs = 1000;

private:
    std::atomic<bool> flag{false};
    int fd = -1;
};
