#pragma once

// Makes file and folder permissions bind the calling thread for the lifetime
// of the object, also when the test runs as root (as CI does): the two
// capabilities that let root read, write and search past the mode bits
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave the thread's effective set
// and come back afterwards. Capabilities belong to each thread on Linux, so
// only file access from this thread is affected. Header-only.
//
//   {
//       PermissionsBind bind;
//       QVERIFY(bind.active);
//       ... a file of mode 000 cannot be opened, not even by root ...
//   }

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionsBind
{
public:
    PermissionsBind()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0; // the calling thread
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~PermissionsBind()
    {
        if (active)
            syscall(SYS_capset, &header, saved);
    }
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

    bool active = false;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
};
