// rtsp-server: serves a generated, moving test picture as H.264 over RTSP at
// any path a client asks for, on 127.0.0.1 only. The path and the time of day
// are drawn into the picture. See README.md for the options.

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Settings
{
    int port = 554;
    int width = 640;
    int height = 360;
    int fps = 25;
    int gop = 0;          // key picture interval in pictures; 0: two seconds
    int bitrate = 1000;   // kbit/s
    std::string preset = "superfast";
    std::string user;
    std::string password;
    bool basic = true;
    bool digest = true;
    bool shared = false;
    bool overlays = true;
    std::string solid;       // "RRGGBB": a still picture of one colour instead of the bars
    std::string colorimetry; // matrix the samples are made with and the stream signals; empty: GStreamer's choice
    bool fullRange = false;
    bool untagged = false;   // the stream signals no colours at all
    std::string format;      // the encoded samples' GStreamer format; empty: I420
};

Settings settings;
GstRTSPAuth* auth = nullptr;

const char* const kUsage =
    "usage: rtsp-server [options]\n"
    "  --port N              TCP port on 127.0.0.1 (default 554; 0 picks a free one)\n"
    "  --size WxH            picture size (default 640x360)\n"
    "  --fps N               pictures per second (default 25)\n"
    "  --gop N               pictures between key pictures (default 2 s worth)\n"
    "  --bitrate N           kbit/s (default 1000)\n"
    "  --preset NAME         x264 speed preset (default superfast)\n"
    "  --user U --password P require this login\n"
    "  --auth basic|digest|both   methods offered with a login (default both)\n"
    "  --shared              clients of one path share one encoder\n"
    "  --no-overlay          no path and clock drawn into the picture\n"
    "  --solid RRGGBB        a still picture of one colour instead of the moving bars\n"
    "  --colorimetry bt601|bt709|bt2020  the matrix the samples are made with and the stream signals\n"
    "  --full-range          samples of 0-255 instead of 16-235, signalled (with --colorimetry)\n"
    "  --untagged            the stream signals neither matrix nor range (with --colorimetry)\n"
    "  --format I420|Y42B|Y444|I420_10LE  the encoded samples (default I420)\n";

bool parseInt(const char* text, int minimum, int maximum, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = int(parsed);
    return true;
}

bool parseArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";
        bool ok = true;
        if (option == "--port" && hasValue) {
            ok = parseInt(value, 0, 65535, settings.port);
        } else if (option == "--size" && hasValue) {
            int w = 0, h = 0;
            ok = std::sscanf(value, "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 7680 && h <= 4320
                 && w % 2 == 0 && h % 2 == 0;
            settings.width = w;
            settings.height = h;
        } else if (option == "--fps" && hasValue) {
            ok = parseInt(value, 1, 120, settings.fps);
        } else if (option == "--gop" && hasValue) {
            ok = parseInt(value, 1, 1000, settings.gop);
        } else if (option == "--bitrate" && hasValue) {
            ok = parseInt(value, 16, 100000, settings.bitrate);
        } else if (option == "--preset" && hasValue) {
            settings.preset = value;
        } else if (option == "--user" && hasValue) {
            settings.user = value;
        } else if (option == "--password" && hasValue) {
            settings.password = value;
        } else if (option == "--auth" && hasValue) {
            const std::string methods = value;
            settings.basic = methods == "basic" || methods == "both";
            settings.digest = methods == "digest" || methods == "both";
            ok = settings.basic || settings.digest;
        } else if (option == "--shared") {
            settings.shared = true;
            continue;
        } else if (option == "--no-overlay") {
            settings.overlays = false;
            continue;
        } else if (option == "--solid" && hasValue) {
            settings.solid = value;
            ok = settings.solid.size() == 6
                 && settings.solid.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        } else if (option == "--colorimetry" && hasValue) {
            settings.colorimetry = value;
            ok = settings.colorimetry == "bt601" || settings.colorimetry == "bt709" || settings.colorimetry == "bt2020";
        } else if (option == "--full-range") {
            settings.fullRange = true;
            continue;
        } else if (option == "--untagged") {
            settings.untagged = true;
            continue;
        } else if (option == "--format" && hasValue) {
            settings.format = value;
            ok = settings.format == "I420" || settings.format == "Y42B" || settings.format == "Y444"
                 || settings.format == "I420_10LE";
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "rtsp-server: bad option %s %s\n%s", option.c_str(), value, kUsage);
            return false;
        }
        ++i;
    }
    if (settings.gop == 0)
        settings.gop = settings.fps * 2;
    if ((settings.fullRange || settings.untagged) && settings.colorimetry.empty()) {
        std::fprintf(stderr, "rtsp-server: --full-range and --untagged need --colorimetry\n");
        return false;
    }
    if (settings.user.empty() != settings.password.empty()) {
        std::fprintf(stderr, "rtsp-server: --user and --password go together\n");
        return false;
    }
    return true;
}

bool haveElement(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// GStreamer's colorimetry for --colorimetry and --full-range, as
// "range:matrix:transfer:primaries" (range 1 is 0-255, 2 is 16-235).
std::string colorimetryCaps()
{
    const char* range = settings.fullRange ? "1" : "2";
    if (settings.colorimetry == "bt601")
        return std::string(range) + ":4:5:4"; // BT.601 matrix, BT.709 transfer, SMPTE 170M primaries
    if (settings.colorimetry == "bt2020")
        return std::string(range) + ":6:5:7";
    return std::string(range) + ":3:5:1";
}

std::string pipelineDescription()
{
    std::string overlay;
    if (settings.overlays) {
        if (haveElement("textoverlay") && haveElement("clockoverlay")) {
            overlay = " ! textoverlay name=label valignment=top halignment=left font-desc=\"Sans 14\""
                      " shaded-background=true"
                      " ! clockoverlay valignment=bottom halignment=right font-desc=\"Sans 14\""
                      " shaded-background=true time-format=\"%H:%M:%S\"";
        } else {
            std::fprintf(stderr, "rtsp-server: textoverlay/clockoverlay missing (gstreamer1.0-x),"
                                 " serving the picture without text\n");
        }
    }
    // The picture is made in RGB and converted once, by videoconvert, to the
    // samples the encoder takes, with the matrix and range asked for; the
    // encoder signals what its input caps say (or, --untagged, nothing).
    std::string source = "videotestsrc is-live=true pattern=smpte horizontal-speed=4";
    if (!settings.solid.empty())
        source = "videotestsrc is-live=true pattern=solid-color foreground-color=0xff" + settings.solid;
    const bool exact = !settings.solid.empty() || !settings.colorimetry.empty() || !settings.format.empty();
    std::string samples;
    std::string options;
    if (exact) {
        samples = " ! video/x-raw,format=" + (settings.format.empty() ? std::string("I420") : settings.format);
        if (!settings.colorimetry.empty())
            samples += ",colorimetry=" + colorimetryCaps();
        if (settings.untagged)
            options = " insert-vui=false";
    }
    char buffer[2048];
    std::snprintf(buffer, sizeof(buffer),
                  "( %s"
                  " ! video/x-raw%s,width=%d,height=%d,framerate=%d/1"
                  "%s"
                  " ! videoconvert%s"
                  " ! x264enc tune=zerolatency speed-preset=%s threads=1 key-int-max=%d bitrate=%d%s"
                  " ! rtph264pay name=pay0 pt=96 config-interval=-1 )",
                  source.c_str(), exact ? ",format=BGRx" : "", settings.width, settings.height, settings.fps,
                  overlay.c_str(), samples.c_str(), settings.preset.c_str(), settings.gop, settings.bitrate,
                  options.c_str());
    return buffer;
}

// The requested path goes into the picture through the element's property,
// never through the pipeline text, so no path can change the pipeline.
void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer)
{
    const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(factory), "velmora-path"));
    GstElement* element = gst_rtsp_media_get_element(media);
    if (!element)
        return;
    if (GST_IS_BIN(element)) {
        if (GstElement* label = gst_bin_get_by_name(GST_BIN(element), "label")) {
            g_object_set(label, "text", path ? path : "", nullptr);
            gst_object_unref(label);
        }
    }
    gst_object_unref(element);
}

GstRTSPMediaFactory* makeFactory(const std::string& path)
{
    static const std::string launch = pipelineDescription();
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, settings.shared);
    gchar* label = g_utf8_make_valid(path.c_str(), -1);
    g_object_set_data_full(G_OBJECT(factory), "velmora-path", label, g_free);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), nullptr);
    if (auth) {
        gst_rtsp_media_factory_add_role(factory, "user",
                                        GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    return factory;
}

// "/a/b/" -> "/a/b"; "" -> "/".
std::string normalisePath(const char* abspath)
{
    std::string path = abspath && *abspath ? abspath : "/";
    if (path[0] != '/')
        path.insert(0, 1, '/');
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The media a request is about: a stream's set-up path "/a/b/stream=0" names "/a/b".
std::string mediaPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path.compare(slash + 1, 7, "stream=") != 0)
        return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

// Mount points that mount a factory for every path asked for. Paths lose
// their trailing slashes, so "/x/" and "/x" name the same media and the
// control URLs the server hands out ("/x/stream=0") match it.
struct AnyPathMounts
{
    GstRTSPMountPoints parent;
};

struct AnyPathMountsClass
{
    GstRTSPMountPointsClass parent_class;
};

G_DEFINE_TYPE(AnyPathMounts, any_path_mounts, GST_TYPE_RTSP_MOUNT_POINTS)

static gchar* any_path_mounts_make_path(GstRTSPMountPoints* mounts, const GstRTSPUrl* url)
{
    const std::string path = normalisePath(url->abspath);
    const std::string media = mediaPath(path);
    gint matched = 0;
    GstRTSPMediaFactory* existing = gst_rtsp_mount_points_match(mounts, media.c_str(), &matched);
    if (existing)
        g_object_unref(existing);
    if (!existing || matched != gint(media.size()))
        gst_rtsp_mount_points_add_factory(mounts, media.c_str(), makeFactory(media));
    return g_strdup(path.c_str());
}

static void any_path_mounts_class_init(AnyPathMountsClass* klass)
{
    GST_RTSP_MOUNT_POINTS_CLASS(klass)->make_path = any_path_mounts_make_path;
}

static void any_path_mounts_init(AnyPathMounts*)
{
}

namespace {

void onDescribe(GstRTSPClient*, GstRTSPContext* context, gpointer)
{
    const GstRTSPUrl* url = context->uri;
    if (!url)
        return;
    if (url->query && *url->query)
        std::printf("rtsp-server: request %s?%s\n", url->abspath, url->query);
    else
        std::printf("rtsp-server: request %s\n", url->abspath);
}

// True when every stream of the media that sends knows its rates: the
// server library reads them for its answer to a PLAY.
bool ratesKnown(GstRTSPMedia* media)
{
    const guint count = gst_rtsp_media_n_streams(media);
    for (guint i = 0; i < count; ++i) {
        GstRTSPStream* stream = gst_rtsp_media_get_stream(media, i);
        double rate = 0;
        double appliedRate = 0;
        if (stream && gst_rtsp_stream_is_complete(stream) && gst_rtsp_stream_is_sender(stream)
            && !gst_rtsp_stream_get_rates(stream, &rate, &appliedRate))
            return false;
    }
    return true;
}

// A PLAY of a shared media neither seeks it nor is answered before its
// streams know their rates. Clients ask for a range (ffmpeg and the player
// send "Range: npt=0.000-"), and the server library answers that with a
// flushing seek of the pipeline that every client of the media shares; a
// live picture has nothing to seek to, and while a flush or another client's
// set-up is under way a stream may have no rates, which made the library
// abort the whole process when it answered a PLAY in that moment (16 clients
// connecting at once hit it every few bursts). Runs in the library's PLAY
// handling after the client's transport has joined, right before the answer
// is made; the client's own wait is bounded.
GstRTSPStatusCode adjustPlayMode(GstRTSPClient*, GstRTSPContext* context, GstRTSPTimeRange** range, GstSeekFlags*,
                                 gdouble*, GstClockTime*, gboolean*)
{
    if (!settings.shared || !context->media)
        return GST_RTSP_STS_OK;
    if (range && *range) {
        gst_rtsp_range_free(*range);
        *range = nullptr;
    }
    for (int waited = 0; waited < 5000 && !ratesKnown(context->media); waited += 2)
        g_usleep(2000);
    if (!ratesKnown(context->media)) {
        std::fprintf(stderr, "rtsp-server: the shared stream sends nothing; PLAY refused\n");
        return GST_RTSP_STS_SERVICE_UNAVAILABLE;
    }
    return GST_RTSP_STS_OK;
}

void onClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer)
{
    g_signal_connect(client, "describe-request", G_CALLBACK(onDescribe), nullptr);
}

gboolean onQuitSignal(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

gboolean cleanupSessions(gpointer server)
{
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(GST_RTSP_SERVER(server));
    gst_rtsp_session_pool_cleanup(pool);
    g_object_unref(pool);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    gst_init(nullptr, nullptr);
    if (!parseArguments(argc, argv))
        return 2;
    for (const char* needed : {"videotestsrc", "videoconvert", "x264enc", "rtph264pay"}) {
        if (!haveElement(needed)) {
            std::fprintf(stderr, "rtsp-server: GStreamer element %s is missing\n", needed);
            return 1;
        }
    }

    // The clients' PLAY handling, for --shared (see adjustPlayMode).
    auto* clientClass = static_cast<GstRTSPClientClass*>(g_type_class_ref(GST_TYPE_RTSP_CLIENT));
    clientClass->adjust_play_mode = adjustPlayMode;

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    const std::string service = std::to_string(settings.port);
    gst_rtsp_server_set_service(server, service.c_str());

    if (!settings.user.empty()) {
        auth = gst_rtsp_auth_new();
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "user", nullptr);
        int methods = 0;
        if (settings.basic) {
            gchar* basic = gst_rtsp_auth_make_basic(settings.user.c_str(), settings.password.c_str());
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
            methods |= GST_RTSP_AUTH_BASIC;
        }
        if (settings.digest) {
            gst_rtsp_auth_add_digest(auth, settings.user.c_str(), settings.password.c_str(), token);
            methods |= GST_RTSP_AUTH_DIGEST;
        }
        gst_rtsp_auth_set_supported_methods(auth, GstRTSPAuthMethod(methods));
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server, auth);
    }

    GstRTSPMountPoints* mounts = GST_RTSP_MOUNT_POINTS(g_object_new(any_path_mounts_get_type(), nullptr));
    gst_rtsp_server_set_mount_points(server, mounts);
    g_object_unref(mounts);
    g_signal_connect(server, "client-connected", G_CALLBACK(onClientConnected), nullptr);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "rtsp-server: cannot listen on 127.0.0.1:%d\n", settings.port);
        return 1;
    }
    g_timeout_add_seconds(2, cleanupSessions, server);
    g_unix_signal_add(SIGINT, onQuitSignal, loop);
    g_unix_signal_add(SIGTERM, onQuitSignal, loop);

    std::string login = "no login";
    if (!settings.user.empty())
        login = std::string("login ") + (settings.basic && settings.digest ? "basic+digest"
                                         : settings.basic                  ? "basic"
                                                                           : "digest");
    std::printf("rtsp-server: ready rtsp://127.0.0.1:%d/ %dx%d@%d %s\n", gst_rtsp_server_get_bound_port(server),
                settings.width, settings.height, settings.fps, login.c_str());

    g_main_loop_run(loop);
    std::printf("rtsp-server: stopping\n");
    g_object_unref(server);
    if (auth)
        g_object_unref(auth);
    g_main_loop_unref(loop);
    return 0;
}
