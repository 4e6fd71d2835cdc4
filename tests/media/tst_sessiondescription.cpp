// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// A server's session description, as the player reads it and as it passes it
// on to FFmpeg: only the first video stream, bounded, without sizes.

#include "media/sessiondescription.h"

#include <QtTest>

namespace {

// Appends end after every line, the last one included, so a section built here can be joined to
// another without adding a separator; an empty list gives an empty array.
QByteArray lines(const QList<QByteArray>& list, const QByteArray& end = "\r\n")
{
    QByteArray text;
    for (const QByteArray& line : list)
        text += line + end;
    return text;
}

// Session-level lines with no media section, shared by every row, which adds its own m= and a=
// lines after them.
const QByteArray kSession = "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=Camera\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";
// Expected fmtp value, compared byte for byte with what the parser keeps, so the test treats its
// content as opaque.
const QByteArray kFmtp = "packetization-mode=1;profile-level-id=42C00D;sprop-parameter-sets=Z0LADdoFB+wEQAAAAwBAAAAMg8UKqA==,aM48gA==";

} // namespace

class SessionDescriptionTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void staysSmallForAHugeDescription();
};

// Each row gives the input text, whether parse() should accept it, and the values the accessors
// must return; rejected rows carry -1 and empty arrays, which parse() never compares because it
// returns early.
void SessionDescriptionTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("payloadType");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("fmtp");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<qint64>("durationMs");

    // A whole video section with dynamic payload type 96, reused so that rows differ only in their
    // session-level lines.
    const QByteArray h264 = lines({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", "a=fmtp:96 " + kFmtp,
                                   "a=control:trackID=1"});
    QTest::newRow("camera") << kSession + lines({"a=control:*", "a=range:npt=0-"}) + h264 << true << 96
                            << QByteArray("H264/90000") << kFmtp << QByteArray("trackID=1") << qint64(-1);
    // Bare LF endings, and no session-level control or range line, so neither may affect what the
    // parser finds.
    QTest::newRow("line feeds only") << QByteArray(kSession + h264).replace("\r\n", "\n") << true << 96
                                     << QByteArray("H264/90000") << kFmtp << QByteArray("trackID=1") << qint64(-1);
    // The audio section is skipped and only the first video section counts, giving type 97, H265
    // and control video1; nothing from the second video may leak in.
    QTest::newRow("audio first, the first of two videos")
        << kSession
               + lines({"m=audio 0 RTP/AVP 0", "a=control:audio", "m=video 0 RTP/AVP 97", "a=rtpmap:97 H265/90000",
                        "a=control:video1", "m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", "a=control:video2"})
        << true << 97 << QByteArray("H265/90000") << QByteArray() << QByteArray("video1") << qint64(-1);
    // Two payload types are listed and the first, 96, is chosen; the rtpmap and fmtp lines for 98
    // are ignored, so fmtp stays empty.
    QTest::newRow("attributes of other payload types ignored")
        << kSession
               + lines({"m=video 0 RTP/AVP 96 98", "a=rtpmap:98 JPEG/90000", "a=fmtp:98 x=1", "a=rtpmap:96 H264/90000"})
        << true << 96 << QByteArray("H264/90000") << QByteArray() << QByteArray() << qint64(-1);
    QTest::newRow("sizes, filters and unknown lines dropped")
        << kSession
               + lines({"a=source-filter: incl IN IP4 * 10.0.0.1 10.0.0.2", "m=video 0 RTP/AVP 96",
                        "a=rtpmap:96 H264/90000", "a=framesize:96 65535-65535", "a=x-dimensions:65535,65535",
                        "a=cliprect:0,0,65535,65535"})
        << true << 96 << QByteArray("H264/90000") << QByteArray() << QByteArray() << qint64(-1);
    // Type 26 is a static RTP payload type, so the section is usable without rtpmap and the
    // encoding stays empty.
    QTest::newRow("static payload type without rtpmap")
        << kSession + lines({"m=video 0 RTP/AVP 26"}) << true << 26 << QByteArray() << QByteArray() << QByteArray()
        << qint64(-1);
    // npt=0-600.5 gives 600.5 s minus 0 s, which is 600500 ms.
    QTest::newRow("recording of known length") << kSession + lines({"a=range:npt=0-600.5"}) + h264 << true << 96
                                               << QByteArray("H264/90000") << kFmtp << QByteArray("trackID=1")
                                               << qint64(600500);
    // The start 0:01:00.5 is 60.5 s and the end 0:02:00 is 120 s, so the length is end minus
    // start, 59.5 s or 59500 ms.
    QTest::newRow("length in hours and minutes") << kSession + lines({"a=range:npt=0:01:00.5-0:02:00"}) + h264
                                                 << true << 96 << QByteArray("H264/90000") << kFmtp
                                                 << QByteArray("trackID=1") << qint64(59500);
    QTest::newRow("clock range: length unknown") << kSession + lines({"a=range:clock=20240305T143000Z-"}) + h264
                                                 << true << 96 << QByteArray("H264/90000") << kFmtp
                                                 << QByteArray("trackID=1") << qint64(-1);
    // An end before its start gives no length, -1, but leaves the description usable.
    QTest::newRow("backwards range: length unknown") << kSession + lines({"a=range:npt=10-5"}) + h264 << true << 96
                                                     << QByteArray("H264/90000") << kFmtp << QByteArray("trackID=1")
                                                     << qint64(-1);
    // A 5000-byte fmtp line is dropped whole rather than cut short, while the rest of the section
    // still parses.
    QTest::newRow("overlong fmtp line dropped")
        << kSession + lines({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", "a=fmtp:96 " + QByteArray(5000, 'x')})
        << true << 96 << QByteArray("H264/90000") << QByteArray() << QByteArray() << qint64(-1);
    // Lines holding a control byte, 0x01 or 0x7f, are dropped whole, so neither control nor fmtp
    // survives.
    QTest::newRow("control characters dropped")
        << kSession
               + lines({"m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", QByteArray("a=control:tr\x01" "ack"),
                        "a=fmtp:96 a=\x7f"})
        << true << 96 << QByteArray("H264/90000") << QByteArray() << QByteArray() << qint64(-1);

    QTest::newRow("no video") << kSession + lines({"m=audio 0 RTP/AVP 0"}) << false << -1 << QByteArray()
                              << QByteArray() << QByteArray() << qint64(-1);
    QTest::newRow("dynamic type without rtpmap") << kSession + lines({"m=video 0 RTP/AVP 96"}) << false << -1
                                                 << QByteArray() << QByteArray() << QByteArray() << qint64(-1);
    QTest::newRow("encrypted profile") << kSession + lines({"m=video 0 RTP/SAVP 96", "a=rtpmap:96 H264/90000"})
                                       << false << -1 << QByteArray() << QByteArray() << QByteArray() << qint64(-1);
    // RTP payload types have seven bits, so 300 lies outside 0 to 127 and the section is rejected.
    QTest::newRow("payload type out of range") << kSession + lines({"m=video 0 RTP/AVP 300", "a=rtpmap:300 H264/90000"})
                                               << false << -1 << QByteArray() << QByteArray() << QByteArray()
                                               << qint64(-1);
    // Everything before the padding would parse, but the input as a whole is over 64 KiB, so its
    // size alone rejects it.
    QTest::newRow("longer than 64 KiB") << kSession + h264 + QByteArray(64 * 1024, 'x') << false << -1
                                        << QByteArray() << QByteArray() << QByteArray() << qint64(-1);
    QTest::newRow("empty") << QByteArray() << false << -1 << QByteArray() << QByteArray() << QByteArray()
                           << qint64(-1);
}

void SessionDescriptionTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, usable);
    QFETCH(int, payloadType);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, fmtp);
    QFETCH(QByteArray, control);
    QFETCH(qint64, durationMs);

    SessionDescription sdp;
    QString reason;
    // reason must be filled exactly when parse fails and left empty when it succeeds.
    QCOMPARE(sdp.parse(text, &reason), usable);
    QCOMPARE(reason.isEmpty(), usable);
    if (!usable)
        return;
    QCOMPARE(sdp.payloadType(), payloadType);
    QCOMPARE(sdp.encoding(), encoding);
    QCOMPARE(sdp.formatParameters(), fmtp);
    QCOMPARE(sdp.mediaControl(), control);
    QCOMPARE(sdp.durationMs(), durationMs);

    // What FFmpeg gets: one video section with the codec lines, nothing else.
    const QByteArray passed = sdp.decoderDescription();
    QCOMPARE(passed.count("m="), 1);
    // The media line is rebuilt in one fixed form ending in CRLF, even for the LF-only row.
    QVERIFY(passed.contains("m=video 0 RTP/AVP " + QByteArray::number(payloadType) + "\r\n"));
    // The codec lines appear in the output only when the parser kept a value for them.
    QCOMPARE(passed.contains("a=rtpmap:"), !encoding.isEmpty());
    QCOMPARE(passed.contains("a=fmtp:"), !fmtp.isEmpty());
    // These words may appear nowhere in the output, in any line; on failure the whole output is
    // printed.
    for (const char* dropped : {"framesize", "dimensions", "source-filter", "control", "cliprect", "range"})
        QVERIFY2(!passed.contains(dropped), passed.constData());
}

// The description that costs FFmpeg's own parser gigabytes: thousands of
// source addresses, copied into each of a thousand media sections.
void SessionDescriptionTest::staysSmallForAHugeDescription()
{
    // Ten source-filter lines of about 4000 bytes each, roughly 40 KB of session-level addresses.
    QByteArray text = kSession;
    QByteArray filter = "a=source-filter: incl IN IP4 * 1";
    for (int i = 0; i < 2000; ++i)
        filter += " a";
    for (int i = 0; i < 10; ++i)
        text += filter + "\r\n";
    text += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    // Repeated 22-byte video sections fill the text to just under kMaxSize, so parse still accepts
    // it; the 32-byte margin keeps the last one from crossing the limit.
    while (text.size() < SessionDescription::kMaxSize - 32)
        text += "m=video 0 RTP/AVP 96\r\n";
    SessionDescription sdp;
    QVERIFY(sdp.parse(text));
    // Only the first video section and its codec lines are passed on, so the output stays tiny
    // whatever the filters and extra sections add.
    QVERIFY(sdp.decoderDescription().size() < 256);
}

QTEST_GUILESS_MAIN(SessionDescriptionTest)
#include "tst_sessiondescription.moc"
