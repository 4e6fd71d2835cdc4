// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// FFmpeg's own log lines: masked and filtered before they reach ours.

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
    void ffmpegLinesAreMaskedAndFiltered();
};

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
