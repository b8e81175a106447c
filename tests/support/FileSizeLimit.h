#pragma once

#include <csignal>

#include <sys/resource.h>

// Stands in for a full disk: while it lives, this process can't make a file longer than the
// limit, and a write past it is cut short (its signal ignored) without an error the toolkit's
// stream would see.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        savedHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        limited.rlim_cur = maxBytes;
        applied = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, savedHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    bool isApplied() const { return applied; }

private:
    rlimit saved {};
    void (*savedHandler) (int) = nullptr;
    bool applied = false;
};
