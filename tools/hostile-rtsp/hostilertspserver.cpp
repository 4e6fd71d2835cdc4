/*
 * Runs a loopback-only RTSP server that plays a scripted misbehaviour against a client under test.
 * start binds a 127.x address and launches run on its own thread; run accepts clients one at a
 * time and serves each with a Connection on that thread. A Connection logs every request through
 * record, answers according to the script's Answer, and on PLAY sends H.264 access units cut from
 * a recording as RTP interleaved on the RTSP TCP connection until the script's frame count is
 * reached, then performs its Ending. The test side reads the request log and ending time under
 * mutex, releases frames through allowFrames and gateMutex, and stops everything via the stopping
 * flag, which every loop polls in kPollSliceMs slices.
 */
#include "hostilertspserver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostile {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Every wait is cut into slices of this length so each loop notices stopping within about one
// slice.
constexpr int kPollSliceMs = 20;
// Once buffered input exceeds this, fill returns false and the connection ends, so a peer that
// never sends a blank line cannot grow input without bound.
constexpr size_t kMaxRequestBytes = 64 * 1024;
// NAL units longer than this are sent as FU-A fragments, each carrying at most this many bytes of
// the unit after its header byte.
constexpr size_t kMaxRtpPayload = 1400;
// Written into every RTP packet and the RTCP BYE; the SETUP Transport header gives the same value
// in hex, so the two must agree.
constexpr uint32_t kSsrc = 0x48535452;
// Used in the SDP m=, rtpmap and fmtp lines and in each RTP header; the SDP and packets have to
// name the same type.
constexpr int kPayloadType = 96;

// ---------------------------------------------------------------------------
// H.264 helpers: NAL units, access units and a rewritten sequence parameter set.

std::vector<Bytes> splitNalUnits(const Bytes& stream)
{
    // Returns each unit without its start code; bytes before the first 00 00 01 are skipped.
    // Example 00 00 00 01 67 AA 00 00 01 68 gives {67 AA} and {68}: the first start code is found
    // at index 1, and the last unit runs to the end of the stream.
    std::vector<Bytes> units;
    size_t i = 0;
    auto startCode = [&stream](size_t at) {
        return at + 3 <= stream.size() && stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1;
    };
    while (i < stream.size() && !startCode(i))
        ++i;
    while (i < stream.size()) {
        i += 3;
        size_t end = i;
        while (end < stream.size() && !startCode(end))
            ++end;
        size_t last = end;
        // The end < size test keeps trailing zero bytes of the final unit, where no start code
        // follows.
        while (last > i && stream[last - 1] == 0 && end < stream.size())
            --last; // the zero of a four-byte start code belongs to the next unit
        // A start code followed directly by another yields an empty unit, which is dropped.
        if (last > i)
            units.emplace_back(stream.begin() + long(i), stream.begin() + long(last));
        i = end;
    }
    return units;
}

// Drops emulation-prevention bytes: a 03 after two zeros is removed and the zero count restarts.
// The header byte nal[0] is not copied, so the result begins with the first payload byte; 00 00 03
// 01 becomes 00 00 01.
Bytes unescape(const Bytes& nal)
{
    Bytes rbsp;
    int zeros = 0;
    for (size_t i = 1; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    return rbsp;
}

// Inverse of unescape: before any byte of 00..03 that follows two zeros a 03 is inserted, and the
// header byte goes first unescaped. RBSP 00 00 01 becomes header, 00 00 03 01.
Bytes escape(uint8_t header, const Bytes& rbsp)
{
    Bytes nal{header};
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        nal.push_back(b);
    }
    return nal;
}

// Reads bits most significant first from a buffer it holds by reference, so the buffer must
// outlive the reader. Reading past the end clears ok and yields zero bits instead of stopping the
// caller.
class BitReader
{
public:
    explicit BitReader(const Bytes& data)
        : data(data)
    {
    }
    uint32_t bit()
    {
        if (pos >= data.size() * 8) {
            ok = false;
            return 0;
        }
        const uint32_t value = (data[pos / 8] >> (7 - pos % 8)) & 1;
        ++pos;
        return value;
    }
    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }
    // Exp-Golomb: counts leading zeros (at most 32), consuming the terminating 1, then reads that
    // many bits. For 00111 the count is 2, the next bits are 11, and the value is (4 - 1) + 3 = 6.
    uint32_t ue()
    {
        int zeros = 0;
        while (ok && bit() == 0 && zeros < 32)
            ++zeros;
        return ((1u << zeros) - 1) + bits(zeros);
    }
    size_t position() const { return pos; }
    bool ok = true;

private:
    const Bytes& data;
    size_t pos = 0;
};

// Appends bits most significant first into out, starting a zero byte whenever a byte boundary is
// reached, so the last byte is zero padded.
class BitWriter
{
public:
    void bit(uint32_t value)
    {
        if (used % 8 == 0)
            out.push_back(0);
        if (value)
            out.back() |= uint8_t(0x80 >> (used % 8));
        ++used;
    }
    // Writes code = value + 1 as length zeros followed by its length + 1 binary digits; value 6
    // gives code 111, length 2, bits 00111, which BitReader::ue reads back as 6.
    void ue(uint32_t value)
    {
        // Kept in 64 bits so value 0xFFFFFFFF plus one does not wrap to zero.
        const uint64_t code = uint64_t(value) + 1;
        int length = 0;
        while ((code >> length) > 1)
            ++length;
        for (int i = 0; i < length; ++i)
            bit(0);
        for (int i = length; i >= 0; --i)
            bit(uint32_t(code >> i) & 1);
    }
    Bytes out;

private:
    size_t used = 0;
};

// The same parameter set announcing another picture size; empty when its
// layout is one this helper does not follow (scaling lists).
Bytes rewriteSps(const Bytes& nal, int width, int height)
{
    // The parse only walks far enough to locate the two picture-size fields; every bit outside
    // them is later copied unchanged.
    const Bytes rbsp = unescape(nal);
    BitReader r(rbsp);
    const uint32_t profile = r.bits(8);
    r.bits(16); // constraint flags, level
    r.ue();     // seq_parameter_set_id
    static const uint32_t high[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // High profiles carry chroma format, bit depths and a flag before the common fields; chroma
    // format 3 adds one more flag.
    if (std::find(std::begin(high), std::end(high), profile) != std::end(high)) {
        if (r.ue() == 3)
            r.bit();
        r.ue();
        r.ue();
        r.bit();
        // A set scaling-matrix-present flag gives an empty result, since the lists that would
        // follow are not parsed.
        if (r.bit())
            return {};
    }
    r.ue(); // log2_max_frame_num_minus4
    // The picture order count type decides how many fields follow; type 1 has a counted list,
    // stopped early if the reader runs out.
    const uint32_t pocType = r.ue();
    if (pocType == 0) {
        r.ue();
    } else if (pocType == 1) {
        r.bit();
        r.ue();
        r.ue();
        const uint32_t cycle = r.ue();
        for (uint32_t i = 0; i < cycle && r.ok; ++i)
            r.ue();
    }
    r.ue(); // max_num_ref_frames
    // This flag is the last field before the width and height, whose bit span is recorded next.
    r.bit();
    const size_t sizeStart = r.position();
    r.ue();
    r.ue();
    const size_t sizeEnd = r.position();
    if (!r.ok)
        return {};
    // Searches backwards for the last set bit, the stop bit; it and any trailing zero bits or
    // bytes are rebuilt rather than copied. An all-zero RBSP has no stop bit and gives an empty
    // result.
    size_t stopBit = rbsp.size() * 8;
    while (stopBit > 0 && !((rbsp[(stopBit - 1) / 8] >> (7 - (stopBit - 1) % 8)) & 1))
        --stopBit;
    if (stopBit == 0)
        return {};
    --stopBit;

    BitReader copy(rbsp);
    BitWriter w;
    for (size_t i = 0; i < sizeStart; ++i)
        w.bit(copy.bit());
    // Sizes are divided by 16 rounding down: 1920x1080 writes 119 and 66. Cropping fields later in
    // the set are copied unchanged.
    w.ue(uint32_t(width / 16 - 1));
    w.ue(uint32_t(height / 16 - 1));
    // Skips the old size fields in the copy reader so the remaining bits are copied from just
    // after them.
    copy.bits(int(sizeEnd - sizeStart));
    for (size_t i = sizeEnd; i < stopBit; ++i)
        w.bit(copy.bit());
    // The new stop bit; BitWriter pads the final byte with zeros.
    w.bit(1);
    // Re-escaped because the new field lengths shift all later bits and can create three-byte
    // patterns that need emulation prevention.
    return escape(nal[0], w.out);
}

// Standard base64 with '=' padding: three input bytes become four characters, and two leftover
// bytes become three characters plus '='.
std::string base64(const uint8_t* data, size_t size)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        uint32_t chunk = uint32_t(data[i]) << 16;
        if (i + 1 < size)
            chunk |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size)
            chunk |= data[i + 2];
        out += table[(chunk >> 18) & 63];
        out += table[(chunk >> 12) & 63];
        out += i + 1 < size ? table[(chunk >> 6) & 63] : '=';
        out += i + 2 < size ? table[chunk & 63] : '=';
    }
    return out;
}

// Used for the Basic credentials string user:password.
std::string base64(const std::string& text)
{
    return base64(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Keeps letters, digits and - . _ ~ and writes every other byte as an uppercase %XX, so "a@b"
// becomes "a%40b" and can sit in a URL's login part.
std::string percentEncoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// ASCII lowering for comparing header names without regard to case.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Filled by takeRequest; the body is skipped, and text holds the request line and headers without
// the closing blank line.
struct Request
{
    std::string method;
    std::string uri;
    std::string cseq;
    std::string authorization;
    std::string text; // request line and headers
};

} // namespace

// Reads the whole file into memory; a file that cannot be opened or is empty gives null.
Recording loadRecording(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(file),
                                                        std::istreambuf_iterator<char>());
    if (bytes->empty())
        return nullptr;
    return bytes;
}

// One client connection, served on the server's thread.
class Server::Connection
{
public:
    // script refers to the server's script; access units are built once per connection from its
    // recording.
    Connection(Server& server, int fd)
        : server(server)
        , script(server.script)
        , fd(fd)
    {
        buildAccessUnits();
    }

    // fd is -1 when the Reset ending has already closed it.
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Loops until the peer closes, the server stops, or handle returns false. Each request is
    // logged before it is answered; a Silent script logs requests but never replies.
    void serve()
    {
        Request request;
        while (readRequest(request)) {
            server.record(request.text);
            if (script.answer == Answer::Silent)
                continue;
            if (!handle(request))
                return;
        }
    }

private:
    // ---- sending ---------------------------------------------------------

    bool send(std::string data)
    {
        // Each patch is an absolute byte offset in this connection's output and an XOR mask;
        // because offset counts every byte sent so far, each patch hits one byte regardless of how
        // writes are split. With offset 100 and 50 bytes, a patch at 120 flips data[20].
        for (const auto& patch : script.patches) {
            if (patch.first >= offset && patch.first < offset + data.size())
                data[patch.first - offset] = char(uint8_t(data[patch.first - offset]) ^ patch.second);
        }
        offset += data.size();
        // The running total is published before the bytes are written, including bytes a failed
        // send never delivers.
        server.sentBytes = offset;
        size_t done = 0;
        // The socket is non-blocking, so partial writes are continued after each poll slice; false
        // when stopping, on a hard error or when the peer is gone.
        while (done < data.size()) {
            if (server.stopping)
                return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kPollSliceMs) <= 0)
                continue;
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE for
            // the process.
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    bool reply(const Request& request, const std::string& status, const std::string& headers = {},
               const std::string& body = {})
    {
        // Status line, echoed CSeq, the caller's headers (each already ending in CRLF),
        // Content-Length only for a non-empty body, blank line, body.
        std::string text = "RTSP/1.0 " + status + "\r\nCSeq: " + request.cseq + "\r\n" + headers;
        if (!body.empty())
            text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return send(text + "\r\n" + body);
    }

    // ---- receiving -------------------------------------------------------

    // Waits up to the time for input; false when the peer closed or the server stops.
    bool fill(int timeoutMs)
    {
        // A timeout with no input returns true unless stopping, so callers keep looping; false on
        // peer close, a hard receive error, overflow of kMaxRequestBytes, or stop.
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0)
            return !server.stopping;
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0)
            input.append(buffer, size_t(n));
        return input.size() <= kMaxRequestBytes && !server.stopping;
    }

    // A complete request from the input, if there is one.
    bool takeRequest(Request& request)
    {
        // Nothing is consumed until the headers and the Content-Length body are all buffered.
        // request may be partly filled on a false return; callers use it only on true.
        const size_t end = input.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        request = Request();
        request.text = input.substr(0, end);
        size_t length = 0;
        size_t lineStart = 0;
        bool first = true;
        // The <= test lets the last header line, which has no CRLF, be parsed; lineEnd + 2 then
        // passes the end and stops the loop.
        while (lineStart <= request.text.size()) {
            size_t lineEnd = request.text.find("\r\n", lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = request.text.size();
            const std::string line = request.text.substr(lineStart, lineEnd - lineStart);
            if (first) {
                const size_t space = line.find(' ');
                request.method = line.substr(0, space);
                if (space != std::string::npos)
                    request.uri = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
                first = false;
            } else {
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    const std::string name = lower(line.substr(0, colon));
                    std::string value = line.substr(colon + 1);
                    // Only leading spaces are removed from header values.
                    value.erase(0, value.find_first_not_of(' '));
                    if (name == "cseq")
                        request.cseq = value;
                    else if (name == "authorization")
                        request.authorization = value;
                    else if (name == "content-length")
                        length = size_t(std::strtoul(value.c_str(), nullptr, 10));
                }
            }
            lineStart = lineEnd + 2;
        }
        // The body is skipped along with the headers, never stored.
        if (input.size() < end + 4 + length)
            return false;
        input.erase(0, end + 4 + length);
        return true;
    }

    // Blocks in poll slices until a whole request is buffered, or fill fails.
    bool readRequest(Request& request)
    {
        while (!takeRequest(request)) {
            if (!fill(kPollSliceMs))
                return false;
        }
        return true;
    }

    // ---- the conversation ------------------------------------------------

    bool authorized(const Request& request) const
    {
        // An empty script user disables the check; otherwise the header must equal the Basic form
        // exactly, e.g. user u and password p need "Basic dTpw".
        if (script.user.empty())
            return true;
        return request.authorization == "Basic " + base64(script.user + ":" + script.password);
    }

    bool handle(const Request& request)
    {
        // OPTIONS, GET_PARAMETER and TEARDOWN are answered before the login check, so they succeed
        // without credentials; TEARDOWN ends the connection after its reply.
        if (request.method == "OPTIONS")
            return reply(request, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, GET_PARAMETER, TEARDOWN\r\n");
        if (request.method == "GET_PARAMETER")
            return reply(request, "200 OK", session());
        if (request.method == "TEARDOWN") {
            reply(request, "200 OK", session());
            return false;
        }
        if (!authorized(request)) {
            // A wrong, non-empty login receives the script's status unless that starts with 401;
            // missing credentials, or a 401 script answer, get the standard Basic challenge.
            if (!request.authorization.empty() && script.wrongLoginAnswer.rfind("401", 0) != 0)
                return reply(request, script.wrongLoginAnswer);
            return reply(request, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"hostile\"\r\n");
        }
        if (request.method == "DESCRIBE")
            return describe(request);
        if (request.method == "SETUP")
            return reply(request, "200 OK", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=48535452\r\n"
                                            "Session: 4711;timeout=" + std::to_string(script.sessionTimeoutS) + "\r\n");
        // A successful PLAY hands the connection to stream, which answers later requests itself.
        if (request.method == "PLAY") {
            if (!reply(request, "200 OK", session() + "Range: npt=0.000-\r\n"))
                return false;
            paused = false;
            return stream();
        }
        if (request.method == "PAUSE") {
            paused = true;
            return reply(request, "200 OK", session());
        }
        return reply(request, "501 Not Implemented");
    }

    // Same session id as the SETUP reply.
    static std::string session() { return "Session: 4711\r\n"; }

    // profile-level-id is bytes 1 to 3 of the first SPS in hex, so SPS 67 42 C0 1E gives 42C01E;
    // sprop-parameter-sets is added only when the script asks and a PPS was found.
    std::string description() const
    {
        std::string sdp = "v=0\r\no=- 4711 1 IN IP4 " + server.host + "\r\ns=Hostile\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
                          "a=control:*\r\na=range:" + script.range + "\r\n";
        for (const std::string& line : script.sessionLines)
            sdp += line + "\r\n";
        sdp += "m=video 0 RTP/AVP " + std::to_string(kPayloadType) + "\r\n";
        sdp += "a=rtpmap:" + std::to_string(kPayloadType) + " " + script.encoding + "\r\n";
        std::string fmtp = "a=fmtp:" + std::to_string(kPayloadType) + " packetization-mode=1";
        if (sps.size() >= 4) {
            char level[8];
            std::snprintf(level, sizeof(level), "%02X%02X%02X", sps[1], sps[2], sps[3]);
            fmtp += std::string(";profile-level-id=") + level;
            if (script.parameterSets && !pps.empty())
                fmtp += ";sprop-parameter-sets=" + base64(sps.data(), sps.size()) + "," + base64(pps.data(), pps.size());
        }
        sdp += fmtp + "\r\n";
        for (const std::string& line : script.mediaLines)
            sdp += line + "\r\n";
        sdp += "a=control:track1\r\n";
        return sdp;
    }

    bool describe(const Request& request)
    {
        // A trailing slash is added so track1 resolves under the request URI.
        std::string base = request.uri;
        if (base.empty() || base.back() != '/')
            base += '/';
        switch (script.answer) {
        case Answer::Stream:
            return reply(request, "200 OK", "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n",
                         description());
        case Answer::Silent:
            return true;
        // The whole response goes out one byte per send, each followed by up to 200 ms of reading
        // client input; any failure ends the connection.
        case Answer::Trickle: {
            const std::string body = description();
            const std::string text = "RTSP/1.0 200 OK\r\nCSeq: " + request.cseq + "\r\nContent-Type: application/sdp\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            for (char c : text) {
                if (!send(std::string(1, c)) || !fill(200))
                    return false;
            }
            return true;
        }
        case Answer::Redirect:
            return reply(request, "302 Moved Temporarily",
                         "Location: " + (script.location.empty() ? request.uri : script.location) + "\r\n");
        // Announces a Content-Length of 2^31 - 2 and sends SDP filler chunks of at least 64 KiB
        // until that many bytes are sent or a send fails.
        case Answer::HugeBody: {
            if (!send("RTSP/1.0 200 OK\r\nCSeq: " + request.cseq
                      + "\r\nContent-Type: application/sdp\r\nContent-Length: 2147483646\r\n\r\n"))
                return false;
            std::string chunk;
            while (chunk.size() < 65536)
                chunk += "a=x-filler:0123456789012345678901234567890123456789012345678901234567\r\n";
            for (uint64_t sent = 0; sent < 2147483646ull; sent += chunk.size()) {
                if (!send(chunk))
                    return false;
            }
            return true;
        }
        // The header value never ends: filler is sent until a send fails, and the connection then
        // ends.
        case Answer::EndlessHeader: {
            if (!send("RTSP/1.0 200 OK\r\nCSeq: " + request.cseq + "\r\nX-Filler: "))
                return false;
            const std::string chunk(65536, 'x');
            while (send(chunk)) {
            }
            return false;
        }
        }
        return false;
    }

    // ---- streaming -------------------------------------------------------

    void buildAccessUnits()
    {
        // Splits the recording at access unit delimiters (type 9), which are dropped; SPS and PPS
        // stay inside their units, and the first of each (SPS after any rewrite) is kept for the
        // SDP. A recording without delimiters becomes a single unit.
        if (!script.recording)
            return;
        std::vector<Bytes> current;
        for (Bytes& nal : splitNalUnits(*script.recording)) {
            const int type = nal[0] & 0x1f;
            if (type == 9) {
                if (!current.empty())
                    units.push_back(std::move(current));
                current.clear();
                continue;
            }
            // A rewrite that fails keeps the original SPS.
            if (type == 7 && script.spsWidth > 0 && script.spsHeight > 0) {
                Bytes rewritten = rewriteSps(nal, script.spsWidth, script.spsHeight);
                if (!rewritten.empty())
                    nal = std::move(rewritten);
            }
            if (type == 7 && sps.empty())
                sps = nal;
            if (type == 8 && pps.empty())
                pps = nal;
            current.push_back(std::move(nal));
        }
        if (!current.empty())
            units.push_back(std::move(current));
    }

    std::string interleaved(int channel, const Bytes& packet) const
    {
        // RTSP interleaved framing: '$', channel, 16-bit big-endian length, packet. Channel 0
        // carries RTP and 1 RTCP, as SETUP announces with interleaved=0-1.
        std::string frame = {'$', char(channel), char((packet.size() >> 8) & 0xff), char(packet.size() & 0xff)};
        frame.append(reinterpret_cast<const char*>(packet.data()), packet.size());
        return frame;
    }

    Bytes rtpPacket(bool marker, uint32_t timestamp, const uint8_t* payload, size_t size,
                    const Bytes& prefix = {})
    {
        // 12-byte RTP header: version 2, marker with payload type, sequence, timestamp, SSRC.
        // sequence is 16 bits and wraps after 65535.
        Bytes packet = {0x80, uint8_t((marker ? 0x80 : 0) | kPayloadType), uint8_t(sequence >> 8), uint8_t(sequence),
                        uint8_t(timestamp >> 24), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8), uint8_t(timestamp),
                        uint8_t(kSsrc >> 24), uint8_t(kSsrc >> 16), uint8_t(kSsrc >> 8), uint8_t(kSsrc)};
        ++sequence;
        packet.reserve(12 + prefix.size() + size);
        for (uint8_t b : prefix)
            packet.push_back(b);
        for (size_t i = 0; i < size; ++i)
            packet.push_back(payload[i]);
        // For a random payload, or after a Scramble ending starts, every byte after the header is
        // overwritten from the generator, FU bytes included; the first is then forced to a unit
        // type from 1 to 23.
        if (script.payload == Payload::Random || scrambled) {
            for (size_t i = 12; i < packet.size(); ++i)
                packet[i] = uint8_t(random());
            // Every unit announces itself as invalid (forbidden bit), so no
            // decoder can make a picture of it by chance.
            if (packet.size() > 12)
                packet[12] = uint8_t(0x80 | (packet[12] % 23 + 1));
        }
        return packet;
    }

    // One picture as RTP packets (single units, or FU-A fragments), one write.
    bool sendUnit(const std::vector<Bytes>& unit, uint32_t timestamp) { return send(unitData(unit, timestamp)); }

    // Units up to kMaxRtpPayload go as single-unit packets. Larger ones drop their header byte and
    // travel as FU-A: indicator keeps the NRI bits with type 28, FU header carries start and end
    // bits and the original type. A 3001-byte unit gives fragments of 1400, 1400 and 200 bytes.
    // Only the last packet of the last unit carries the marker.
    std::string unitData(const std::vector<Bytes>& unit, uint32_t timestamp)
    {
        std::string data;
        for (size_t n = 0; n < unit.size(); ++n) {
            const Bytes& nal = unit[n];
            const bool lastNal = n + 1 == unit.size();
            if (nal.size() <= kMaxRtpPayload) {
                data += interleaved(0, rtpPacket(lastNal, timestamp, nal.data(), nal.size()));
                continue;
            }
            for (size_t at = 1; at < nal.size(); at += kMaxRtpPayload) {
                const size_t size = std::min(kMaxRtpPayload, nal.size() - at);
                const bool first = at == 1;
                const bool last = at + size == nal.size();
                const Bytes fu = {uint8_t((nal[0] & 0xe0) | 28),
                                  uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0) | (nal[0] & 0x1f))};
                data += interleaved(0, rtpPacket(lastNal && last, timestamp, nal.data() + at, size, fu));
            }
        }
        return data;
    }

    // Answers the requests that arrive while streaming; false when the
    // connection is to end.
    bool serviceRequests(int timeoutMs)
    {
        if (!fill(timeoutMs))
            return false;
        Request request;
        while (takeRequest(request)) {
            server.record(request.text);
            if (!handleWhileStreaming(request))
                return false;
        }
        return true;
    }

    // No login check here: PAUSE and PLAY toggle paused, TEARDOWN ends the connection, and any
    // other method gets a plain 200.
    bool handleWhileStreaming(const Request& request)
    {
        if (request.method == "PAUSE") {
            paused = true;
            return reply(request, "200 OK", session());
        }
        if (request.method == "PLAY") {
            paused = false;
            return reply(request, "200 OK", session());
        }
        if (request.method == "TEARDOWN") {
            reply(request, "200 OK", session());
            return false;
        }
        return reply(request, "200 OK", session());
    }

    // Units repeat through frameIndex modulo their count. Timestamps use the 90 kHz clock: at 25
    // fps frame 3 gets 3 * 90000 / 25 = 10800.
    bool stream()
    {
        if (units.empty())
            return false;
        const auto interval = std::chrono::microseconds(1000000 / std::max(1, script.fps));
        auto next = Clock::now();
        while (!server.stopping) {
            // A negative frames count never ends. When reached, Scramble records the ending once
            // and keeps streaming scrambled packets; other endings leave the loop through end.
            if (script.frames >= 0 && sentFrames >= script.frames && !scrambled) {
                if (script.ending != Ending::Scramble)
                    return end();
                server.markEnding();
                scrambled = true;
            }
            // A gated stream sends a frame only after allowFrames has raised the total above
            // sentFrames; while waiting, requests are still answered without delay.
            if (script.gated && !paused && !server.waitForFrame(sentFrames, kPollSliceMs)) {
                if (!serviceRequests(0))
                    return false;
                continue;
            }
            if (!paused) {
                const uint32_t timestamp = uint32_t(uint64_t(frameIndex) * 90000 / uint64_t(std::max(1, script.fps)));
                if (!sendUnit(units[size_t(frameIndex) % units.size()], timestamp))
                    return false;
                ++frameIndex;
                ++sentFrames;
            }
            next += interval;
            int waitMs = 0;
            // Unpaced streams only poll for requests between frames. Paced streams wait for the
            // next slot, and a late next is moved up to now so missed slots are not sent in a
            // burst. Paused streams wait one slice.
            if (script.paced || paused) {
                const auto now = Clock::now();
                if (next < now)
                    next = now;
                waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
                if (paused)
                    waitMs = kPollSliceMs;
            }
            if (!serviceRequests(waitMs))
                return false;
        }
        return false;
    }

    // The ending time is recorded first; every ending returns false, so the connection closes and
    // run accepts the next client.
    bool end()
    {
        server.markEnding();
        switch (script.ending) {
        case Ending::Loop:
            return false;
        case Ending::Freeze:
            // Freeze stops sending but reads and discards input until the peer closes or the
            // server stops.
            while (fill(kPollSliceMs))
                input.clear();
            return false;
        case Ending::Close:
            ::shutdown(fd, SHUT_WR);
            while (fill(kPollSliceMs))
                input.clear();
            return false;
        case Ending::Reset: {
            // A zero linger time makes close reset the connection instead of closing it normally;
            // fd is set to -1 so the destructor does not close it again.
            linger option{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
            ::close(fd);
            fd = -1;
            return false;
        }
        case Ending::Bye: {
            // A compound packet, as RTCP wants it: an empty report, then the BYE.
            const Bytes bye = {0x80, 201, 0, 1, uint8_t(kSsrc >> 24), uint8_t(kSsrc >> 16), uint8_t(kSsrc >> 8),
                               uint8_t(kSsrc), 0x81, 203, 0, 1, uint8_t(kSsrc >> 24), uint8_t(kSsrc >> 16),
                               uint8_t(kSsrc >> 8), uint8_t(kSsrc)};
            // After the BYE, requests are still answered until the peer closes or the server
            // stops.
            if (!send(interleaved(1, bye)))
                return false;
            while (serviceRequests(kPollSliceMs)) {
            }
            return false;
        }
        case Ending::Garbage:
            // Bytes that start neither an interleaved frame nor an RTSP reply; the send result is
            // not checked before input is drained.
            send(std::string(4096, '\x17'));
            while (fill(kPollSliceMs))
                input.clear();
            return false;
        case Ending::Scramble:
            return false; // handled while streaming
        case Ending::Drip:
            return drip();
        }
        return false;
    }

    // The following pictures, one byte a second. Requests are read but not
    // answered: a reply would land in the middle of a frame.
    bool drip()
    {
        // Continues from frameIndex; each byte is followed by a second of reading, and a TEARDOWN
        // ends the connection at once.
        std::string pending;
        size_t at = 0;
        while (!server.stopping) {
            if (at == pending.size()) {
                const uint32_t timestamp = uint32_t(uint64_t(frameIndex) * 90000 / uint64_t(std::max(1, script.fps)));
                pending = unitData(units[size_t(frameIndex) % units.size()], timestamp);
                ++frameIndex;
                at = 0;
            }
            if (!send(pending.substr(at++, 1)))
                return false;
            const auto next = Clock::now() + std::chrono::seconds(1);
            while (Clock::now() < next) {
                if (!fill(kPollSliceMs))
                    return false;
                Request request;
                while (takeRequest(request)) {
                    server.record(request.text);
                    if (request.method == "TEARDOWN")
                        return false;
                }
            }
        }
        return false;
    }

    Server& server;
    const Script& script;
    int fd;
    std::string input;
    // Total bytes sent on this connection, the base for patch offsets.
    uint64_t offset = 0;
    std::vector<std::vector<Bytes>> units;
    Bytes sps;
    Bytes pps;
    uint16_t sequence = 4711;
    // frameIndex picks units and timestamps and also advances in drip; sentFrames counts only
    // frames sent by stream, for the frame limit and the gate.
    uint32_t frameIndex = 0;
    int sentFrames = 0;
    bool paused = false;
    bool scrambled = false;
    // A fixed seed makes random and scrambled payloads repeat from run to run.
    std::minstd_rand random{20240305};
};

Server::Server(Script scriptArg, std::string address)
    : script(std::move(scriptArg))
    , host(std::move(address))
{
}

Server::~Server()
{
    stop();
}

bool Server::start(int port)
{
    // The socket is opened in blocking mode; only accepted sockets are non-blocking.
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0)
        return false;
    int yes = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // Loopback only: anything else is refused.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127
        || ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listenFd, 8) != 0) {
        ::close(listenFd);
        listenFd = -1;
        return false;
    }
    // With port 0 the system picks a free port, read back here and used by url.
    socklen_t length = sizeof(address);
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    // The thread starts only after listen, so connections made after start returns wait in the
    // backlog of 8.
    thread = std::thread(&Server::run, this);
    return true;
}

// The thread sees stopping within one poll slice; joining before closing the listening socket
// keeps run from polling a closed descriptor. A second call finds nothing to join and listenFd at
// -1.
void Server::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
}

// The login is percent-encoded, so user "a b" appears as a%20b; path is appended as given.
std::string Server::url(const std::string& path, bool withLogin) const
{
    std::string login;
    if (withLogin && !script.user.empty())
        login = percentEncoded(script.user) + ":" + percentEncoded(script.password) + "@";
    return "rtsp://" + login + host + ":" + std::to_string(boundPort) + path;
}

// Returns a copy taken under the lock, so callers may read it while the thread logs more.
std::vector<std::string> Server::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return requestLog;
}

// Matches "\r\nname:" case-insensitively, so only header lines count, never the request line; a
// name with space before its colon is not found.
bool Server::sawHeader(const std::string& name) const
{
    const std::string wanted = "\r\n" + lower(name) + ":";
    for (const std::string& request : requests()) {
        if (lower(request).find(wanted) != std::string::npos)
            return true;
    }
    return false;
}

std::chrono::steady_clock::time_point Server::endingTime() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return ending;
}

// total is the cumulative number of frames allowed, not an increment; waiters are woken after the
// lock is released.
void Server::allowFrames(int total)
{
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        allowedFrames = total;
    }
    gateOpened.notify_all();
}

// True as soon as allowedFrames exceeds sent, false after the timeout; after allowFrames(5),
// frames 0 to 4 pass and the sixth waits.
bool Server::waitForFrame(int sent, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(gateMutex);
    return gateOpened.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return allowedFrames > sent; });
}

void Server::record(const std::string& request)
{
    std::lock_guard<std::mutex> lock(mutex);
    requestLog.push_back(request);
}

void Server::markEnding()
{
    std::lock_guard<std::mutex> lock(mutex);
    ending = Clock::now();
}

// Clients are served one at a time on this thread, others waiting in the backlog. Accepted sockets
// are non-blocking as send and fill expect, with Nagle disabled so single-byte writes leave
// promptly; sentBytes restarts for each client.
void Server::run()
{
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, kPollSliceMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        ++connectionCount;
        sentBytes = 0;
        Connection(*this, fd).serve();
    }
}

} // namespace hostile
