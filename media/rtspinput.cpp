/*
 * Adapts an RTSP session to FFmpeg's custom I/O. open() runs the client's setup, then feeds
 * FFmpeg's "sdp" input the rebuilt description through a read-only context. Once the input is
 * open, it swaps in a second, read-write context for the packets. readPacket pulls data from the
 * client within the idle time-out and the shared deadline, and keeps the first failure's reason;
 * writePacket sends FFmpeg's RTCP back through the session. The destructor frees both I/O
 * contexts, so the format context must be closed before this object goes.
 */
#include "media/rtspinput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {

// Bytes in each of the two buffers handed to avio_alloc_context.
constexpr int kIoBufferSize = 4096;

} // namespace

// Keeps a reference to the caller's deadline and loads it afresh on every open and read, so the
// worker's later changes take effect.
RtspInput::RtspInput(const AbortFlag& abort, const std::atomic<qint64>& deadlineMs, int idleTimeoutMsArg)
    : session(abort)
    , deadline(deadlineMs)
    , idleTimeoutMs(idleTimeoutMsArg)
{
}

// Either context may still be null when open() failed early; freeContext then does nothing.
RtspInput::~RtspInput()
{
    freeContext(descriptionIo);
    freeContext(packetIo);
}

// Takes the pointer by reference, so avio_context_free leaves the member null and a second call is
// harmless.
void RtspInput::freeContext(AVIOContext*& context)
{
    if (!context)
        return;
    av_freep(&context->buffer); // FFmpeg may have replaced the buffer it was given
    avio_context_free(&context);
}

AVFormatContext* RtspInput::open(const QByteArray& url)
{
    // Cleared so that ffmpegError() reports only this call's refusal; a client failure leaves it
    // at zero.
    openError = 0;
    if (!session.open(url, deadline.load()))
        return nullptr;

    // FFmpeg reads the description through one context and the packets, with
    // its receiver reports going back, through another: the first ends with
    // the description, and a context that has met its end reads no more.
    description = session.description().decoderDescription();
    // Reset so that readDescription starts again at the description's first byte.
    descriptionRead = 0;
    auto* descriptionBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    auto* packetBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (descriptionBuffer)
        descriptionIo = avio_alloc_context(descriptionBuffer, kIoBufferSize, 0, this, readDescription, nullptr, nullptr);
    if (packetBuffer)
        packetIo = avio_alloc_context(packetBuffer, kIoBufferSize, 1, this, readPacket, writePacket, nullptr);
    // A buffer whose context could not be made is still owned here; one inside a context goes with
    // it in freeContext.
    if (!descriptionIo)
        av_free(descriptionBuffer);
    if (!packetIo)
        av_free(packetBuffer);
    AVFormatContext* input = avformat_alloc_context();
    // Contexts made before the failure stay in the members and are freed by the destructor.
    if (!descriptionIo || !packetIo || !input) {
        avformat_free_context(input);
        openError = AVERROR(ENOMEM);
        return nullptr;
    }
    input->pb = descriptionIo;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "sdp_flags", "custom_io", 0);
    av_dict_set(&options, "reorder_queue_size", "0", 0); // TCP keeps the order
    av_dict_set(&options, "protocol_whitelist", "rtp", 0);
    // With custom_io, the sdp input takes its text from pb rather than a file, and the rtp
    // whitelist keeps it from opening any other protocol.
    const int result = avformat_open_input(&input, "", av_find_input_format("sdp"), &options);
    av_dict_free(&options);
    if (result < 0) {
        openError = result;
        return nullptr; // FFmpeg freed the context
    }
    // Switched only after the parse, so that later av_read_frame calls read RTP from the session
    // and write RTCP through writePacket.
    input->pb = packetIo;
    return input;
}

int RtspInput::readDescription(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<RtspInput*>(opaque);
    // Serves the description in chunks: a 300-byte description read with size 4096 returns 300,
    // then AVERROR_EOF on the next call.
    const int left = self->description.size() - self->descriptionRead;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = qMin(left, size);
    memcpy(buffer, self->description.constData() + self->descriptionRead, size_t(n));
    self->descriptionRead += n;
    return n;
}

int RtspInput::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<RtspInput*>(opaque);
    const int result = self->session.readPacket(buffer, size, self->idleTimeoutMs, self->deadline.load());
    // Only the first failure is recorded, so the reason the stream first stopped survives later
    // failing reads.
    if (result < 0 && self->firstReadFailure == RtspClient::Failure::None)
        self->firstReadFailure = self->session.failure();
    return result;
}

int RtspInput::writePacket(void* opaque, uint8_t* buffer, int size)
{
    // Reports the whole buffer as written and ignores any result from sendRtcp, so a lost report
    // never becomes an FFmpeg write error.
    static_cast<RtspInput*>(opaque)->session.sendRtcp(buffer, size);
    return size;
}
