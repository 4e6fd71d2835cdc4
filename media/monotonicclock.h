#pragma once

#include <QtGlobal>

#include <chrono>

// Milliseconds of CLOCK_MONOTONIC (std::chrono::steady_clock), the clock of
// FFmpeg's av_gettime_relative(): every deadline of the player layer is a
// time on it. Read without FFmpeg, so that the GUI thread may read it before
// the video libraries are loaded.
inline qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
