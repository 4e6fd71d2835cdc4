#pragma once

// Lowers the process's file size limit for the lifetime of the object, so
// that writes beyond it fail the way they do on a full disk (also for root,
// whom file permissions do not bind). Header-only.
//
//   {
//       FileSizeLimit limit(100);
//       QVERIFY(limit.active);
//       ... a save that writes more than 100 bytes fails ...
//   }

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going past the limit raises SIGXFSZ, which would end the process.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active = false;

private:
    rlimit saved {};
    void (*previousHandler)(int) = nullptr;
};
