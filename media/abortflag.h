#pragma once

#include <atomic>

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

private:
    std::atomic<bool> flag{false};
    int fd = -1;
};
