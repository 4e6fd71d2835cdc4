/*
 * Parses an SDP text line by line and tracks whether each line falls in the session part, in the
 * first usable video section or in any other section. From these it keeps the video payload type,
 * its rtpmap and fmtp, the two control attributes, and an npt range turned into a duration. Limits
 * bound the whole text and each line, and attribute values holding bytes outside printable ASCII
 * are dropped. decoderDescription() then writes a minimal one-stream SDP from what was kept.
 */
#include "media/sessiondescription.h"

#include <QList>

namespace {

// Printable ASCII without quotes, as FFmpeg's parser and our messages take it.
bool isPlain(const QByteArray& text)
{
    // Bytes of 0x80 and up are rejected whether char is signed (negative) or unsigned (above
    // 0x7e).
    for (char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// Seconds of an npt time ("12.5", "0:01:02.5"); negative when it is none.
double nptSeconds(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.isEmpty() || parts.size() > 3)
        return -1;
    double seconds = 0;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        // The per-part bound keeps even three maximal parts far inside qint64 once the result is
        // turned into milliseconds.
        if (!ok || value < 0 || value > 1e9)
            return -1;
        // Each part counts in units sixty times smaller than the one before: "0:01:02.5" gives
        // (0*60+1)*60+2.5 = 62.5.
        seconds = seconds * 60 + value;
    }
    return seconds;
}

// "npt=10-70.5" gives 60500 ms; a start of "now", a missing end or an end not after the start
// gives -1.
qint64 rangeDuration(const QByteArray& value)
{
    if (!value.startsWith("npt="))
        return -1;
    const QByteArray range = value.mid(4);
    const int dash = range.indexOf('-');
    if (dash < 0)
        return -1;
    const double start = range.left(dash).trimmed() == "now" ? -1 : nptSeconds(range.left(dash));
    const double end = nptSeconds(range.mid(dash + 1));
    if (start < 0 || end <= start)
        return -1;
    return qint64((end - start) * 1000);
}

} // namespace

// Everything is reset first, so a failed parse keeps no values from an earlier one.
bool SessionDescription::parse(const QByteArray& text, QString* reason)
{
    *this = SessionDescription();
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (text.size() > kMaxSize)
        return fail(QStringLiteral("the session description is longer than %1 bytes").arg(kMaxSize));

    enum class Section { Session, Video, Other } section = Section::Session;
    bool videoSeen = false;
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // Copies at most kMaxLine+1 bytes of a line, so an overlong line costs no more than that
        // before it is dropped.
        QByteArray line = text.mid(start, qMin(end - start, kMaxLine + 1));
        const bool tooLong = end - start > kMaxLine;
        // For a last line without '\n', end is the text's size, so start passes it and the loop
        // stops.
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (tooLong || line.size() < 2 || line.at(1) != '=')
            continue;
        const char letter = line.at(0);
        const QByteArray value = line.mid(2);

        if (letter == 'm') {
            // The first video section only; every later section is skipped.
            section = Section::Other;
            if (videoSeen || !value.startsWith("video "))
                continue;
            const QList<QByteArray> fields = value.split(' ');
            // "video 0 RTP/AVP 96" splits into four fields; only the first payload type listed is
            // taken.
            if (fields.size() < 4 || (fields.at(2) != "RTP/AVP" && fields.at(2) != "RTP/AVPF"))
                continue;
            bool ok = false;
            const int type = fields.at(3).toInt(&ok);
            // RTP payload types are seven bits wide.
            if (!ok || type < 0 || type > 127)
                continue;
            videoSeen = true;
            videoPayloadType = type;
            section = Section::Video;
            continue;
        }
        // Only attributes are read, and only in the session part or in the chosen video section.
        if (letter != 'a' || section == Section::Other)
            continue;

        const int colon = value.indexOf(':');
        const QByteArray name = colon < 0 ? value : value.left(colon);
        // "a=recvonly" has no colon: the whole value becomes the name and the attribute is empty.
        const QByteArray attribute = colon < 0 ? QByteArray() : value.mid(colon + 1).trimmed();
        if (!isPlain(attribute))
            continue;
        // Later control lines in the same part overwrite earlier ones.
        if (name == "control") {
            (section == Section::Video ? videoControl : sessionControlUrl) = attribute;
        } else if (name == "range") {
            const qint64 duration = rangeDuration(attribute);
            // A session-level range always wins; a video-level range fills in only while none is
            // known, including after a session range that gave -1.
            if (section == Section::Session || rangeMs < 0)
                rangeMs = duration;
        } else if (section == Section::Video && (name == "rtpmap" || name == "fmtp")) {
            const int space = attribute.indexOf(' ');
            bool ok = false;
            // "a=rtpmap:96 H264/90000" with payload type 96 has its space at index 2, and "96"
            // matches; lines for other types are skipped.
            if (space <= 0 || attribute.left(space).toInt(&ok) != videoPayloadType || !ok)
                continue;
            const QByteArray parameters = attribute.mid(space + 1).trimmed();
            // Only the first rtpmap and fmtp are kept; the rtpmap is also capped at 256 bytes.
            if (name == "rtpmap" && rtpmap.isEmpty() && parameters.size() <= 256)
                rtpmap = parameters;
            else if (name == "fmtp" && fmtp.isEmpty())
                fmtp = parameters;
        }
    }
    if (!videoSeen)
        return fail(QStringLiteral("the session description holds no video stream"));
    // Dynamic types, 96 to 127, name their codec only through rtpmap; static types below 96 are
    // known by number.
    if (rtpmap.isEmpty() && videoPayloadType >= 96)
        return fail(QStringLiteral("the session description names no codec for its video"));
    return true;
}

QByteArray SessionDescription::decoderDescription() const
{
    const QByteArray type = QByteArray::number(videoPayloadType);
    // Fixed session lines with a loopback address and port 0; the media line says RTP/AVP even
    // when the server said RTP/AVPF.
    QByteArray sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     "m=video 0 RTP/AVP " + type + "\r\n";
    if (!rtpmap.isEmpty())
        sdp += "a=rtpmap:" + type + ' ' + rtpmap + "\r\n";
    if (!fmtp.isEmpty())
        sdp += "a=fmtp:" + type + ' ' + fmtp + "\r\n";
    return sdp;
}
