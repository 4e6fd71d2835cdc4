// hostile-rtsp-server: the scriptable misbehaving RTSP server of the player's
// tests, as a program for trying a player by hand. Loopback addresses only;
// run it inside the private network namespace. See README.md.

#include "hostilertspserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

// Written only by the SIGINT and SIGTERM handlers and polled by main every 100 ms; being a
// volatile sig_atomic_t, the handlers' write is seen by the polling loop.
volatile std::sig_atomic_t quit = 0;

const char* const kUsage =
    "usage: hostile-rtsp-server --recording FILE [options]\n"
    "  --address A          loopback address to listen on (default 127.0.0.1)\n"
    "  --port N             port (default 0: a free one, see the ready line)\n"
    "  --user U --password P  require this login (Basic)\n"
    "  --wrong-login-answer S  status line for a wrong login (default \"401 Unauthorized\")\n"
    "  --answer NAME        stream|silent|trickle|redirect|huge-body|endless-header\n"
    "  --location URL       where a redirect points (default: the same address)\n"
    "  --encoding NAME      rtpmap encoding (default H264/90000)\n"
    "  --range R            session range (default npt=0-)\n"
    "  --media-line L       an extra SDP line in the media section (repeatable)\n"
    "  --sps WxH            announce this picture size in the parameter sets\n"
    "  --random-payload     random bytes instead of pictures\n"
    "  --frames N --ending E  after N pictures: loop|freeze|close|reset|bye|garbage|scramble|drip\n"
    "  --fps N              pictures per second (default 25)\n"
    "  --unpaced            send as fast as the client reads\n";

// Fills the script, address and port from argv; a later option overrides an earlier one. It
// returns false on an unknown option, a missing value, an unknown answer or ending name, a bad
// size, or when no recording was loaded, and main then prints the usage.
bool parse(int argc, char** argv, hostile::Script& script, std::string& address, int& port)
{
    static const std::map<std::string, hostile::Answer> answers = {
        {"stream", hostile::Answer::Stream},     {"silent", hostile::Answer::Silent},
        {"trickle", hostile::Answer::Trickle},   {"redirect", hostile::Answer::Redirect},
        {"huge-body", hostile::Answer::HugeBody}, {"endless-header", hostile::Answer::EndlessHeader}};
    static const std::map<std::string, hostile::Ending> endings = {
        {"loop", hostile::Ending::Loop},   {"freeze", hostile::Ending::Freeze}, {"close", hostile::Ending::Close},
        {"reset", hostile::Ending::Reset}, {"bye", hostile::Ending::Bye},       {"garbage", hostile::Ending::Garbage},
        {"scramble", hostile::Ending::Scramble}, {"drip", hostile::Ending::Drip}};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--random-payload") {
            script.payload = hostile::Payload::Random;
            continue;
        }
        if (option == "--unpaced") {
            script.paced = false;
            continue;
        }
        // Every option other than the two flags above takes the next argument as its value, so a
        // value option that comes last fails here.
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (option == "--recording") {
            script.recording = hostile::loadRecording(value);
            if (!script.recording) {
                std::fprintf(stderr, "hostile-rtsp-server: cannot read %s\n", value.c_str());
                return false;
            }
        } else if (option == "--address") {
            address = value;
        } else if (option == "--port") {
            // atoi yields 0 for text that is not a number, which start() takes as a free port.
            port = std::atoi(value.c_str());
        } else if (option == "--user") {
            script.user = value;
        } else if (option == "--password") {
            script.password = value;
        } else if (option == "--wrong-login-answer") {
            script.wrongLoginAnswer = value;
        } else if (option == "--answer" && answers.count(value)) {
            script.answer = answers.at(value);
        } else if (option == "--location") {
            script.location = value;
        } else if (option == "--encoding") {
            script.encoding = value;
        } else if (option == "--range") {
            script.range = value;
        } else if (option == "--media-line") {
            script.mediaLines.push_back(value);
        } else if (option == "--sps") {
            // For example "640x360" gives width 640 and height 360; anything that does not yield
            // two numbers fails the whole parse.
            if (std::sscanf(value.c_str(), "%dx%d", &script.spsWidth, &script.spsHeight) != 2)
                return false;
        } else if (option == "--frames") {
            script.frames = std::atoi(value.c_str());
        } else if (option == "--ending" && endings.count(value)) {
            script.ending = endings.at(value);
        } else if (option == "--fps") {
            script.fps = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    // A run without --recording fails here even when every other option parsed.
    return bool(script.recording);
}

} // namespace

int main(int argc, char** argv)
{
    hostile::Script script;
    std::string address = "127.0.0.1";
    int port = 0;
    if (!parse(argc, argv, script, address, port)) {
        std::fputs(kUsage, stderr);
        // 2 for bad usage, 1 below for a port that cannot be bound.
        return 2;
    }
    hostile::Server server(script, address);
    if (!server.start(port)) {
        std::fprintf(stderr, "hostile-rtsp-server: cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    // The handlers are installed only after the server is listening, so a signal before this point
    // ends the process by default. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    std::signal(SIGINT, [](int) { quit = 1; });
    std::signal(SIGTERM, [](int) { quit = 1; });
    // The ready line carries the actually bound port, so a caller that asked for port 0 learns the
    // port from it; it shows no login, even when one is required.
    std::printf("hostile-rtsp-server: ready %s\n", server.url("/", false).c_str());
    std::fflush(stdout);
    // The main thread only waits while the server serves on its own thread. Returning destroys the
    // server, and its destructor stops it.
    while (!quit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
