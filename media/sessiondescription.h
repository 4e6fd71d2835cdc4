#pragma once

#include <QByteArray>
#include <QString>

// What the player takes from an RTSP server's session description (SDP) and
// the small description it hands to FFmpeg's RTP depacketizer in its place.
//
// A server's description is outside input: FFmpeg's own SDP parser allocates
// per source address and per media section, so a description of a few dozen
// kilobytes can cost gigabytes and minutes there. The player therefore parses
// the server's text itself, keeps only the first video section's payload
// type, rtpmap, fmtp and control attribute (each bounded), and builds a fresh
// description of that one stream. Picture sizes in the description
// (a=framesize, a=x-dimensions) are never used: only decoded pictures count.
class SessionDescription
{
public:
    // The longest description a server may send, and the longest line kept.
    static constexpr int kMaxSize = 64 * 1024;
    static constexpr int kMaxLine = 4096;

    // Parses the text; false (with a reason, free of server text except
    // printable fragments) when it holds no video stream the player can set up.
    bool parse(const QByteArray& text, QString* reason = nullptr);

    int payloadType() const { return videoPayloadType; }
    // "H264/90000" and the like; empty for a static payload type without rtpmap.
    QByteArray encoding() const { return rtpmap; }
    QByteArray formatParameters() const { return fmtp; }
    // The video section's a=control, and the session's (both may be empty).
    QByteArray mediaControl() const { return videoControl; }
    QByteArray sessionControl() const { return sessionControlUrl; }
    // The length of the presentation from a=range:npt=a-b, or -1 when it is
    // open-ended (live) or not given.
    qint64 durationMs() const { return rangeMs; }

    // A description of the one video stream for FFmpeg's "sdp" input.
    QByteArray decoderDescription() const;

private:
    int videoPayloadType = -1;
    QByteArray rtpmap;
    QByteArray fmtp;
    QByteArray videoControl;
    QByteArray sessionControlUrl;
    qint64 rangeMs = -1;
};
