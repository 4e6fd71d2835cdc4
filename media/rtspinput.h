#pragma once

#include "media/rtspclient.h"

#include <QByteArray>

#include <atomic>

struct AVFormatContext;
struct AVIOContext;

// An RTSP session as an FFmpeg input. RtspClient holds the conversation with
// the server and reads the packets; FFmpeg's "sdp" input, with custom I/O,
// only depacketizes them, from the one-stream description the client built.
//
// Ownership: open() returns a format context that belongs to the caller, who
// closes it with avformat_close_input() before this object goes, because this
// object owns the I/O contexts inside it. The abort flag and the deadline
// belong to the caller and outlive this object; both are read on every wait.
class RtspInput
{
public:
    // deadlineMs (monotonic ms, 0: none) ends the open and every later read;
    // the idle time-out ends a read of the running stream when nothing arrives.
    RtspInput(const AbortFlag& abort, const std::atomic<qint64>& deadlineMs, int idleTimeoutMs);
    ~RtspInput();
    RtspInput(const RtspInput&) = delete;
    RtspInput& operator=(const RtspInput&) = delete;

    // Null on failure: client().failure() says why, or, when the client
    // succeeded, ffmpegError() holds FFmpeg's refusal.
    AVFormatContext* open(const QByteArray& url);
    int ffmpegError() const { return openError; }
    // Why the first read of the running stream that failed did so (None
    // while none has): FFmpeg may still hand back packets it buffered before.
    RtspClient::Failure readFailure() const { return firstReadFailure; }

    RtspClient& client() { return session; }

private:
    static int readDescription(void* opaque, uint8_t* buffer, int size);
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int writePacket(void* opaque, uint8_t* buffer, int size);
    static void freeContext(AVIOContext*& context);

    RtspClient session;
    const std::atomic<qint64>& deadline;
    int idleTimeoutMs;
    QByteArray description;
    int descriptionRead = 0;
    AVIOContext* descriptionIo = nullptr;
    AVIOContext* packetIo = nullptr;
    int openError = 0;
    RtspClient::Failure firstReadFailure = RtspClient::Failure::None;
};
