// Masking of logins in log lines, ours and FFmpeg's.

#include "media/medialog.h"

#include <QMutex>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

QMutex logMutex;
QStringList logLines;
QList<QtMsgType> logTypes;

void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&logMutex);
    logLines << message;
    logTypes << type;
}

QStringList takeLogLines()
{
    QMutexLocker lock(&logMutex);
    QStringList lines = logLines;
    logLines.clear();
    logTypes.clear();
    return lines;
}

} // namespace

class MediaLogTest : public QObject
{
    Q_OBJECT

private slots:
    void masksCredentials_data();
    void masksCredentials();
    void ffmpegLinesAreMaskedAndFiltered();
};

void MediaLogTest::masksCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain login") << "rtsp://admin:secret@10.0.0.5:554/live"
                                 << "rtsp://***@10.0.0.5:554/live";
    QTest::newRow("percent-encoded login") << "play rtsp://ad%20min:p%40ss%3A%2F@cam.local/Streaming/Channels/101 now"
                                           << "play rtsp://***@cam.local/Streaming/Channels/101 now";
    QTest::newRow("user only") << "http://admin@host/x" << "http://***@host/x";
    QTest::newRow("unencoded @ and / in the password") << "rtsp://admin:p@s/s@10.0.0.5/live"
                                                       << "rtsp://***@10.0.0.5/live";
    QTest::newRow("unencoded space in the password") << "\"rtsp://admin:my pass@10.0.0.5/live\""
                                                     << "\"rtsp://***@10.0.0.5/live\"";
    QTest::newRow("two addresses") << "rtsp://a:b@h1/x -> rtsp://c:d@h2/y"
                                   << "rtsp://***@h1/x -> rtsp://***@h2/y";
    QTest::newRow("two lines") << "rtsp://a:b@h1/x\nrtsp://h2/y" << "rtsp://***@h1/x\nrtsp://h2/y";
    QTest::newRow("no login") << "rtsp://10.0.0.5:554/live?a=b" << "rtsp://10.0.0.5:554/live?a=b";
    QTest::newRow("already masked") << "rtsp://***@10.0.0.5/live" << "rtsp://***@10.0.0.5/live";
    QTest::newRow("e-mail outside an address") << "mail user@example.com" << "mail user@example.com";
    QTest::newRow("basic header") << "Authorization: Basic YWRtaW46c2VjcmV0\r\nCSeq: 3"
                                  << "Authorization: ***\r\nCSeq: 3";
    QTest::newRow("digest header") << "authorization: Digest username=\"admin\", response=\"ab12\""
                                   << "authorization: ***";
    QTest::newRow("empty") << QString() << QString();
}

void MediaLogTest::masksCredentials()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(YVN::MaskUrlCredentials(text), expected);
}

void MediaLogTest::ffmpegLinesAreMaskedAndFiltered()
{
    YVN::InstallFFmpegLogHandler();
    YVN::InstallFFmpegLogHandler(); // a second call changes nothing
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    av_log(nullptr, AV_LOG_ERROR, "Failed to open %s\n", "rtsp://admin:secret@10.1.2.3/live");
    // One line in two calls, the login split between them.
    av_log(nullptr, AV_LOG_WARNING, "redirect to rtsp://admin:sec");
    av_log(nullptr, AV_LOG_WARNING, "ret@10.1.2.4/live\n");
    // A decoder's complaint about one damaged picture is no warning.
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    QVERIFY(decoder);
    av_log(decoder, AV_LOG_ERROR, "error while decoding MB 3 4\n");
    avcodec_free_context(&decoder);
    // Request dumps, with their Authorization headers, are below the forwarded levels.
    av_log(nullptr, AV_LOG_DEBUG, "Sending:\nAuthorization: Basic YWRtaW46c2VjcmV0\n");
    av_log(nullptr, AV_LOG_INFO, "info about rtsp://admin:secret@10.1.2.5/\n");

    qInstallMessageHandler(previous);
    const QList<QtMsgType> types = logTypes;
    const QStringList lines = takeLogLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(types, (QList<QtMsgType>{QtWarningMsg, QtDebugMsg, QtDebugMsg}));
    QVERIFY2(lines.at(2).contains("error while decoding MB"), qPrintable(lines.at(2)));
    QVERIFY2(lines.at(0).contains("rtsp://***@10.1.2.3/live") && lines.at(0).contains("ERROR"),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains("redirect to rtsp://***@10.1.2.4/live"), qPrintable(lines.at(1)));
    for (const QString& line : lines)
        QVERIFY2(!line.contains("secret") && !line.contains("YWRtaW46"), qPrintable(line));
}

QTEST_GUILESS_MAIN(MediaLogTest)
#include "tst_medialog.moc"
