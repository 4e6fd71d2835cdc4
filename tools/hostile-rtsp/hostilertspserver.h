#pragma once

// A scriptable RTSP server that misbehaves on purpose, for the player's tests
// and fuzz harnesses. It listens on one loopback address, serves one
// connection at a time on a thread of its own and streams a recorded H.264
// elementary stream (Annex B, one access unit delimiter per picture) as RTP
// inside the RTSP connection (interleaved channels 0 and 1), with whatever
// fault its Script asks for: lying descriptions, redirects, endless replies,
// stalls, broken connections, damaged bytes.
//
//   hostile::Script script;
//   script.recording = hostile::loadRecording(path);
//   script.frames = 10;
//   script.ending = hostile::Ending::Close;      // FIN after ten pictures
//   hostile::Server server(script);
//   server.start();
//   player.play(QString::fromStdString(server.url("/live")));
//
// Plain C++ and POSIX sockets: no event loop is needed, so a test can spin its
// own while the server works. Everything a test reads back (requests,
// connections, the moment a fault took effect) is safe to read from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

using Recording = std::shared_ptr<const std::vector<uint8_t>>;

// The file's bytes, or null when it cannot be read.
Recording loadRecording(const std::string& path);

// How DESCRIBE is answered (after the login, when one is required).
enum class Answer {
    Stream,        // a session description of the recording
    Silent,        // nothing, the connection stays open
    Trickle,       // the right reply, one byte every 200 ms
    Redirect,      // "302 Moved Temporarily" to Script::location
    HugeBody,      // "Content-Length: 2147483646", then SDP-like lines as fast as they are taken
    EndlessHeader, // a header line that never ends
};

// What happens once Script::frames pictures have been sent.
enum class Ending {
    Loop,    // nothing: the recording starts again
    Freeze,  // nothing more is sent or answered; the connection stays open
    Close,   // the server closes the connection (FIN)
    Reset,   // the server resets the connection (RST)
    Bye,     // an RTCP BYE; later requests are still answered
    Garbage, // bytes that are neither interleaved data nor RTSP
    Scramble, // the stream goes on, with random bytes as in Payload::Random
    Drip,     // the stream goes on, one byte a second; requests get no answer
};

// What the RTP packets carry.
enum class Payload {
    Recording, // the recording's pictures
    Random,    // random bytes in packets of the same sizes
};

struct Script
{
    Recording recording;
    // A login to require with Basic; none when user is empty.
    std::string user;
    std::string password;
    // The answer to a request that carries another login ("403 Forbidden",
    // say); a request without one always gets the 401 challenge.
    std::string wrongLoginAnswer = "401 Unauthorized";

    Answer answer = Answer::Stream;
    std::string location;                // Redirect: the new address; empty: the same one again
    std::string encoding = "H264/90000"; // the rtpmap encoding announced
    std::string range = "npt=0-";        // the session's a=range
    std::vector<std::string> sessionLines; // extra SDP lines before the media section
    std::vector<std::string> mediaLines;   // extra SDP lines inside the media section
    bool parameterSets = true;             // sprop-parameter-sets in the fmtp line

    // Rewrites the recording's sequence parameter sets to announce this size
    // (multiples of 16); 0 keeps the recorded size.
    int spsWidth = 0;
    int spsHeight = 0;

    Payload payload = Payload::Recording;
    int frames = -1;                 // pictures before the ending; -1: never
    Ending ending = Ending::Loop;
    int fps = 25;
    bool paced = true;               // false: as fast as the client takes them
    // Pictures go out only as far as Server::allowFrames() lets them (the
    // connection waits, answering requests, for more); with paced off, a
    // test sends each picture the moment it decides to.
    bool gated = false;
    int sessionTimeoutS = 60;        // announced with the session

    // Fuzzing: each pair XORs one byte of everything the server sends on a
    // connection (replies and stream together, counted from the first byte).
    std::vector<std::pair<uint32_t, uint8_t>> patches;
};

class Server
{
public:
    explicit Server(Script script, std::string address = "127.0.0.1");
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the port (0: a free one) on the address and starts serving;
    // false on failure.
    bool start(int port = 0);
    // Stops serving and closes every socket; the destructor calls it.
    void stop();

    int port() const { return boundPort; }
    const std::string& address() const { return host; }
    // "rtsp://[user:password@]address:port" + path; the login is the
    // script's, percent-encoded, when withLogin is set.
    std::string url(const std::string& path = "/live", bool withLogin = true) const;

    // Every request so far: its request line, then its header lines.
    std::vector<std::string> requests() const;
    // True when some request carried this header (name without the colon).
    bool sawHeader(const std::string& name) const;
    int connections() const { return connectionCount.load(); }
    // When the ending took effect; zero when it has not.
    std::chrono::steady_clock::time_point endingTime() const;
    // Bytes sent on the latest connection.
    uint64_t bytesSent() const { return sentBytes.load(); }
    // A gated script: the pictures the latest connection may have sent in
    // all (counted from its first); the connection sends up to it at once.
    void allowFrames(int total);

private:
    class Connection;
    friend class Connection;

    void run();
    void record(const std::string& request);
    void markEnding();
    // A gated connection that has sent `sent` pictures: true once it may
    // send one more, false when the time ran out first.
    bool waitForFrame(int sent, int timeoutMs);

    Script script;
    std::vector<uint8_t> recording; // with rewritten parameter sets
    std::string host;
    int listenFd = -1;
    int boundPort = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> connectionCount{0};
    std::atomic<uint64_t> sentBytes{0};

    std::mutex gateMutex; // guards allowedFrames; gateOpened tells of a rise
    std::condition_variable gateOpened;
    int allowedFrames = 0;

    mutable std::mutex mutex; // guards the two below
    std::vector<std::string> requestLog;
    std::chrono::steady_clock::time_point ending{};
};

} // namespace hostile
