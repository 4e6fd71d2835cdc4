// The one credential masker that every log line holding an address goes through.

#include "core/logging.h"

#include <QtTest>

class LogMaskTest : public QObject
{
    Q_OBJECT

private slots:
    void masksCredentials_data();
    void masksCredentials();
    void excerpts_data();
    void excerpts();
};

void LogMaskTest::masksCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Logins as our own code and FFmpeg write them.
    QTest::newRow("plain login") << "rtsp://admin:secret@10.0.0.5:554/live" << "rtsp://***@10.0.0.5:554/live";
    QTest::newRow("in a sentence") << "Error transferring http://admin:pa55@10.0.0.5:80/ISAPI/x - server replied"
                                   << "Error transferring http://***@10.0.0.5:80/ISAPI/x - server replied";
    QTest::newRow("percent-encoded login") << "play rtsp://ad%20min:p%40ss%3A%2F@cam.local/Streaming/Channels/101 now"
                                           << "play rtsp://***@cam.local/Streaming/Channels/101 now";
    QTest::newRow("user only") << "http://admin@host/x" << "http://***@host/x";
    QTest::newRow("empty user") << "rtsp://:secret@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";
    QTest::newRow("empty password") << "rtsp://admin:@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";

    // Raw passwords holding the characters that end the parts of an address.
    QTest::newRow("password with :") << "rtsp://admin:pa:ss@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";
    QTest::newRow("password with @ and :") << "rtsp://admin:p@ss:w@10.0.0.5/Streaming/channels/101"
                                           << "rtsp://***@10.0.0.5/Streaming/channels/101";
    QTest::newRow("password with /") << "http://admin:pa/ss@10.0.0.5/LAPI/V1.0" << "http://***@10.0.0.5/LAPI/V1.0";
    QTest::newRow("password with @ and /") << "rtsp://admin:p@s/s@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";
    QTest::newRow("password with #") << "http://admin:pa#ss@10.0.0.5/x" << "http://***@10.0.0.5/x";
    QTest::newRow("password with %") << "http://admin:100%sure@10.0.0.5/x" << "http://***@10.0.0.5/x";
    QTest::newRow("password with ://") << "rtsp://admin:pa://ss@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";
    QTest::newRow("password with all of them") << "GET http://admin:p:@/#%://w@10.0.0.5:8080/x failed"
                                               << "GET http://***@10.0.0.5:8080/x failed";
    QTest::newRow("password with a space, quoted") << "\"rtsp://admin:my pass@10.0.0.5/live\""
                                                   << "\"rtsp://***@10.0.0.5/live\"";

    // Hosts.
    QTest::newRow("IPv6 host with login") << "http://admin:secret@[fe80::1]:8080/x" << "http://***@[fe80::1]:8080/x";
    QTest::newRow("IPv6 host without login") << "http://[fe80::1]:8080/x?m=a@b" << "http://[fe80::1]:8080/x?m=a@b";

    // Several addresses and lines.
    QTest::newRow("two addresses") << "rtsp://a:b@h1/x -> rtsp://c:d@h2/y" << "rtsp://***@h1/x -> rtsp://***@h2/y";
    QTest::newRow("two URLs, one user only") << "a http://x:y@h1/ b rtsp://z@h2/" << "a http://***@h1/ b rtsp://***@h2/";
    QTest::newRow("two lines") << "rtsp://a:b@h1/x\nrtsp://h2/y" << "rtsp://***@h1/x\nrtsp://h2/y";

    // Nothing to mask.
    QTest::newRow("no login") << "rtsp://10.0.0.5:554/live?a=b" << "rtsp://10.0.0.5:554/live?a=b";
    QTest::newRow("@ in the query only") << "http://10.0.0.5/x?mail=a@b" << "http://10.0.0.5/x?mail=a@b";
    QTest::newRow("already masked") << "rtsp://***@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";
    QTest::newRow("e-mail outside an address") << "mail user@example.com" << "mail user@example.com";
    QTest::newRow("empty") << QString() << QString();

    // Authorization headers.
    QTest::newRow("basic header") << "Authorization: Basic YWRtaW46c2VjcmV0\r\nCSeq: 3" << "Authorization: ***\r\nCSeq: 3";
    QTest::newRow("digest header") << "authorization: Digest username=\"admin\", response=\"ab12\""
                                   << "authorization: ***";
}

void LogMaskTest::masksCredentials()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(YVN::MaskUrlCredentials(text), expected);
}

void LogMaskTest::excerpts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short, masked") << "Error transferring http://a:b@h/x - server replied: Not Found" << 300
                                   << "Error transferring http://***@h/x - server replied: Not Found";
    QTest::newRow("cut in the password") << "http://admin:secret@10.0.0.5/x" << 16 << "http://***... (30 characters in all)";
    QTest::newRow("cut in the user name") << "rtsp://admin@10.0.0.5/x" << 10 << "rtsp://***... (23 characters in all)";
    QTest::newRow("cut in a bracket host") << "http://[fe80::1]:80/x" << 12 << "http://***... (21 characters in all)";
    QTest::newRow("cut after the host part") << "see http://10.0.0.5/path/more" << 22
                                             << "see http://10.0.0.5/pa... (29 characters in all)";
    QTest::newRow("cut after the login") << "rtsp://a:b@10.0.0.5/live" << 14 << "rtsp://***@10.... (24 characters in all)";
    QTest::newRow("cut in an Authorization header") << "Authorization: Basic YWRtaW46c2VjcmV0" << 24
                                                    << "Authorization: ***... (37 characters in all)";
    QTest::newRow("control characters") << QStringLiteral("a\r\nb\tc\x01" "d\x7f") << 300 << "a  b c.d.";
    QTest::newRow("nothing allowed") << "abc" << 0 << "... (3 characters in all)";
}

// A device's text in a log line: bounded, masked also where the cut falls
// inside an address, and printable.
void LogMaskTest::excerpts()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(YVN::MaskedExcerpt(text, maxChars), expected);
}

QTEST_GUILESS_MAIN(LogMaskTest)
#include "tst_logmask.moc"
