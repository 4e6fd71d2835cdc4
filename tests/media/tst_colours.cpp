// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// Pictures in their stream's own colours: the matrix and range each picture
// is read with, every format and road of the converter on a picture of one
// known colour, and streams of the RTSP test server, tagged in different
// ways, painted in that colour.

#include "media/ffmpegplayer.h"
#include "media/pictureconverter.h"
#include "media/planescaler.h"
#include "media/videooutputwidget.h"

#include "playerwithoutput.h"
#include "rtspserverprocess.h"

#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

Q_DECLARE_METATYPE(YuvMatrix)

namespace {

// The picture of every case: a green far from grey in all three channels,
// so that reading it with another matrix (BT.601 against the others: 14-42
// steps off in some channel; BT.709 against BT.2020: 6) or the other range
// (11-13 steps) shows.
const QColor kColour(60, 200, 40);
// The encoder's rounding, scaling and the converters' fixed point (ours
// within a step, swscale's within two) stay within this many steps in each
// channel (3 seen).
constexpr int kTolerance = 4;

// Kr and Kb of each matrix.
std::array<double, 2> coefficients(YuvMatrix matrix)
{
    switch (matrix) {
    case YuvMatrix::Bt709: return {0.2126, 0.0722};
    case YuvMatrix::Bt2020: return {0.2627, 0.0593};
    case YuvMatrix::Bt601: break;
    }
    return {0.299, 0.114};
}

// The colour's luma and colour differences at 8 bits, as an encoder makes them.
std::array<int, 3> samplesOf(const QColor& colour, const YuvColours& colours)
{
    const auto [kr, kb] = coefficients(colours.matrix);
    const double r = colour.redF();
    const double g = colour.greenF();
    const double b = colour.blueF();
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    const double u = (b - y) / (2 * (1 - kb));
    const double v = (r - y) / (2 * (1 - kr));
    if (colours.fullRange)
        return {int(std::lround(255 * y)), int(std::lround(128 + 255 * u)), int(std::lround(128 + 255 * v))};
    return {int(std::lround(16 + 219 * y)), int(std::lround(128 + 224 * u)), int(std::lround(128 + 224 * v))};
}

// The largest difference of any channel of any pixel in `area` from the colour.
int largestDifference(const QImage& picture, const QRect& area, const QColor& colour)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            largest = qMax(largest, qMax(qAbs(qRed(pixel) - colour.red()),
                                         qMax(qAbs(qGreen(pixel) - colour.green()),
                                              qAbs(qBlue(pixel) - colour.blue()))));
        }
    }
    return largest;
}

QString describe(const QImage& picture, const QPoint& at)
{
    const QColor seen = picture.pixelColor(at);
    return QStringLiteral("painted (%1, %2, %3), made as (%4, %5, %6)")
        .arg(seen.red())
        .arg(seen.green())
        .arg(seen.blue())
        .arg(kColour.red())
        .arg(kColour.green())
        .arg(kColour.blue());
}

// A decoded picture of one colour in one of FFmpeg's planar formats, made
// here (only the fields the converter reads), with planes of their own.
class FlatPicture
{
public:
    FlatPicture(AVPixelFormat format, const QSize& size, const std::array<int, 3>& samples, int colorspace,
                int colorRange)
    {
        int shiftX = 1;
        int shiftY = 1;
        int bytes = 1;
        switch (format) {
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P: shiftY = 0; break;
        case AV_PIX_FMT_YUV444P: shiftX = shiftY = 0; break;
        case AV_PIX_FMT_YUV440P: shiftX = 0; break;
        case AV_PIX_FMT_YUV420P10LE: bytes = 2; break;
        default: break;
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? (size.width() + (1 << shiftX) - 1) >> shiftX : size.width();
            const int height = plane ? (size.height() + (1 << shiftY) - 1) >> shiftY : size.height();
            const int stride = width * bytes + 13; // rows not packed, as a decoder's are not
            buffers[size_t(plane)].assign(size_t(stride) * size_t(height), 0);
            for (int y = 0; y < height; ++y) {
                uint8_t* row = buffers[size_t(plane)].data() + size_t(y) * size_t(stride);
                for (int x = 0; x < width; ++x) {
                    if (bytes == 2) {
                        const int sample = samples[size_t(plane)] << 2;
                        row[2 * x] = uint8_t(sample & 0xff);
                        row[2 * x + 1] = uint8_t(sample >> 8);
                    } else {
                        row[x] = uint8_t(samples[size_t(plane)]);
                    }
                }
            }
            frame.data[plane] = buffers[size_t(plane)].data();
            frame.linesize[plane] = stride;
        }
        frame.format = format;
        frame.width = size.width();
        frame.height = size.height();
        frame.colorspace = AVColorSpace(colorspace);
        frame.color_range = AVColorRange(colorRange);
    }

    const AVFrame* get() const { return &frame; }

private:
    AVFrame frame{};
    std::array<std::vector<uint8_t>, 3> buffers;
};

} // namespace

class ColoursTest : public QObject
{
    Q_OBJECT

private slots:
    void coloursOfAPicture_data();
    void coloursOfAPicture();
    void everyRoadGivesTheColour_data();
    void everyRoadGivesTheColour();
    void streamsArePaintedInTheirColours_data();
    void streamsArePaintedInTheirColours();
};

void ColoursTest::coloursOfAPicture_data()
{
    QTest::addColumn<int>("colorspace");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("height");
    QTest::addColumn<YuvMatrix>("matrix");
    QTest::addColumn<bool>("fullRange");

    const int yuv = AV_PIX_FMT_YUV420P;
    const int unset = AVCOL_SPC_UNSPECIFIED;
    const int limited = AVCOL_RANGE_MPEG;
    const int noRange = AVCOL_RANGE_UNSPECIFIED;
    const int full = AVCOL_RANGE_JPEG;
    // What the stream signals decides, whatever the size.
    QTest::newRow("BT.709") << int(AVCOL_SPC_BT709) << limited << yuv << 360 << YuvMatrix::Bt709 << false;
    QTest::newRow("BT.709, full range") << int(AVCOL_SPC_BT709) << full << yuv << 1080 << YuvMatrix::Bt709 << true;
    QTest::newRow("SMPTE 170M at 1080 lines") << int(AVCOL_SPC_SMPTE170M) << limited << yuv << 1080
                                              << YuvMatrix::Bt601 << false;
    QTest::newRow("BT.470 BG, full range") << int(AVCOL_SPC_BT470BG) << full << yuv << 720 << YuvMatrix::Bt601
                                           << true;
    QTest::newRow("FCC") << int(AVCOL_SPC_FCC) << noRange << yuv << 1080 << YuvMatrix::Bt601 << false;
    QTest::newRow("SMPTE 240M") << int(AVCOL_SPC_SMPTE240M) << limited << yuv << 480 << YuvMatrix::Bt709 << false;
    QTest::newRow("BT.2020") << int(AVCOL_SPC_BT2020_NCL) << limited << yuv << 2160 << YuvMatrix::Bt2020 << false;
    QTest::newRow("BT.2020, constant luminance") << int(AVCOL_SPC_BT2020_CL) << full << yuv << 576
                                                 << YuvMatrix::Bt2020 << true;
    // Nothing signalled (or nothing libyuv has constants for): by the size.
    QTest::newRow("untagged, 720 lines") << unset << noRange << yuv << 720 << YuvMatrix::Bt709 << false;
    QTest::newRow("untagged, 719 lines") << unset << noRange << yuv << 719 << YuvMatrix::Bt601 << false;
    QTest::newRow("untagged, 576 lines, full range") << unset << full << yuv << 576 << YuvMatrix::Bt601 << true;
    QTest::newRow("YCgCo, 1080 lines") << int(AVCOL_SPC_YCGCO) << limited << yuv << 1080 << YuvMatrix::Bt709
                                       << false;
    // FFmpeg's full-range formats are full range without saying so.
    QTest::newRow("JPEG 4:2:2") << int(AVCOL_SPC_BT470BG) << noRange << int(AV_PIX_FMT_YUVJ422P) << 1080
                                << YuvMatrix::Bt601 << true;
    QTest::newRow("JPEG 4:2:0, untagged") << unset << noRange << int(AV_PIX_FMT_YUVJ420P) << 1080 << YuvMatrix::Bt709
                                          << true;
}

void ColoursTest::coloursOfAPicture()
{
    QFETCH(int, colorspace);
    QFETCH(int, range);
    QFETCH(int, format);
    QFETCH(int, height);
    QFETCH(YuvMatrix, matrix);
    QFETCH(bool, fullRange);

    AVFrame frame{};
    frame.format = format;
    frame.width = height * 16 / 9;
    frame.height = height;
    frame.colorspace = AVColorSpace(colorspace);
    frame.color_range = AVColorRange(range);
    const YuvColours colours = YVN::PictureColours(&frame);
    QCOMPARE(colours.matrix, matrix);
    QCOMPARE(colours.fullRange, fullRange);
}

void ColoursTest::everyRoadGivesTheColour_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("colorspace");
    QTest::addColumn<int>("range");
    QTest::addColumn<YuvMatrix>("matrix");
    QTest::addColumn<bool>("fullRange");

    QTest::newRow("4:2:0, BT.709") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG)
                                   << YuvMatrix::Bt709 << false;
    QTest::newRow("4:2:0, BT.601, full range") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_SMPTE170M)
                                               << int(AVCOL_RANGE_JPEG) << YuvMatrix::Bt601 << true;
    QTest::newRow("JPEG 4:2:0, untagged, 187 lines") << int(AV_PIX_FMT_YUVJ420P) << int(AVCOL_SPC_UNSPECIFIED)
                                                     << int(AVCOL_RANGE_UNSPECIFIED) << YuvMatrix::Bt601 << true;
    QTest::newRow("4:2:0, BT.2020") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_BT2020_NCL) << int(AVCOL_RANGE_MPEG)
                                    << YuvMatrix::Bt2020 << false;
    QTest::newRow("4:2:2, BT.709, full range") << int(AV_PIX_FMT_YUV422P) << int(AVCOL_SPC_BT709)
                                               << int(AVCOL_RANGE_JPEG) << YuvMatrix::Bt709 << true;
    QTest::newRow("JPEG 4:2:2 (MJPEG)") << int(AV_PIX_FMT_YUVJ422P) << int(AVCOL_SPC_BT470BG)
                                        << int(AVCOL_RANGE_UNSPECIFIED) << YuvMatrix::Bt601 << true;
    QTest::newRow("4:4:4, BT.709") << int(AV_PIX_FMT_YUV444P) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG)
                                   << YuvMatrix::Bt709 << false;
    QTest::newRow("4:4:0, BT.601") << int(AV_PIX_FMT_YUV440P) << int(AVCOL_SPC_BT470BG) << int(AVCOL_RANGE_MPEG)
                                   << YuvMatrix::Bt601 << false;
    // swscale's road, with the same matrix.
    QTest::newRow("10-bit 4:2:0, BT.709") << int(AV_PIX_FMT_YUV420P10LE) << int(AVCOL_SPC_BT709)
                                          << int(AVCOL_RANGE_MPEG) << YuvMatrix::Bt709 << false;
    QTest::newRow("10-bit 4:2:0, BT.709, full range") << int(AV_PIX_FMT_YUV420P10LE) << int(AVCOL_SPC_BT709)
                                                      << int(AVCOL_RANGE_JPEG) << YuvMatrix::Bt709 << true;
}

// A picture of one colour comes out in that colour at its own size (a
// capture), scaled down and up into an RGB picture, and, where the output
// converts while it paints, scaled into planes and painted by the output.
void ColoursTest::everyRoadGivesTheColour()
{
    QFETCH(int, format);
    QFETCH(int, colorspace);
    QFETCH(int, range);
    QFETCH(YuvMatrix, matrix);
    QFETCH(bool, fullRange);

    const QSize size(333, 187); // odd sides: rounded-up chroma planes
    const FlatPicture picture(AVPixelFormat(format), size, samplesOf(kColour, {matrix, fullRange}), colorspace,
                              range);
    PictureConverter converter;
    for (const QSize& target : {size, QSize(120, 68), QSize(641, 361)}) {
        QImage image(target, QImage::Format_RGB32);
        image.fill(Qt::black);
        QVERIFY(converter.convert(picture.get(), image));
        const int difference = largestDifference(image, image.rect(), kColour);
        QVERIFY2(difference <= kTolerance,
                 qPrintable(QStringLiteral("RGB picture of %1x%2: ").arg(target.width()).arg(target.height())
                            + describe(image, QPoint(target.width() / 2, target.height() / 2))));
    }

    // A picture that halves twice into the cell, then is scaled.
    const FlatPicture large(AVPixelFormat(format), QSize(640, 360), samplesOf(kColour, {matrix, fullRange}),
                            colorspace, range);
    VideoPlanes planes;
    const QSize cell(120, 68);
    const bool inPlanes = converter.scaleToPlanes(large.get(), cell, planes);
    const bool fourTwoZero = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
    QCOMPARE(inPlanes, YVN::RowConversionAvailable() && fourTwoZero);
    if (!inPlanes)
        return; // convert() serves this picture, as above
    VideoOutputWidget output;
    output.resize(cell);
    output.presentPlanes(planes, QSize(640, 360));
    const QImage painted = output.grab().toImage();
    QVERIFY2(largestDifference(painted, painted.rect(), kColour) <= kTolerance,
             qPrintable(QStringLiteral("planes: ") + describe(painted, QPoint(60, 34))));
}

void ColoursTest::streamsArePaintedInTheirColours_data()
{
    QTest::addColumn<QStringList>("server");

    QTest::newRow("BT.709") << QStringList{"--colorimetry", "bt709"};
    QTest::newRow("BT.709, full range") << QStringList{"--colorimetry", "bt709", "--full-range"};
    QTest::newRow("BT.601") << QStringList{"--colorimetry", "bt601"};
    QTest::newRow("BT.2020") << QStringList{"--colorimetry", "bt2020"};
    // A camera that signals nothing: BT.709 from 720 lines up, BT.601 below.
    QTest::newRow("untagged, 720 lines") << QStringList{"--colorimetry", "bt709", "--untagged", "--size", "1280x720"};
    QTest::newRow("untagged, 576 lines") << QStringList{"--colorimetry", "bt601", "--untagged", "--size", "720x576"};
    QTest::newRow("BT.709, 4:2:2") << QStringList{"--colorimetry", "bt709", "--format", "Y42B"};
    QTest::newRow("BT.709, 10 bits") << QStringList{"--colorimetry", "bt709", "--format", "I420_10LE"};
}

// The colour the output paints into its window, and the one a capture holds.
void ColoursTest::streamsArePaintedInTheirColours()
{
    QFETCH(QStringList, server);

    RtspServerProcess rtsp;
    QVERIFY(rtsp.start(server + QStringList{"--solid", kColour.name().mid(1), "--no-overlay"}));
    PlayerWithOutput t(QSize(160, 90));
    QSignalSpy captured(&t.player, &MediaPlayer::imageCaptured);
    t.player.play(rtsp.url(QStringLiteral("/colour")));
    QTRY_VERIFY_WITH_TIMEOUT(t.output.framesPainted() > 0, 20000);

    // What the window holds where the picture was painted.
    const QImage window = t.output.screen()->grabWindow(t.output.winId()).toImage();
    QVERIFY(!window.isNull());
    const QRect area = t.output.rect().adjusted(2, 2, -2, -2);
    QVERIFY2(largestDifference(window, area, kColour) <= kTolerance,
             qPrintable(QStringLiteral("window: ") + describe(window, area.center())));

    t.player.capture();
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 10000);
    const QImage image = captured.at(0).at(0).value<QImage>();
    QVERIFY2(largestDifference(image, image.rect(), kColour) <= kTolerance,
             qPrintable(QStringLiteral("capture: ") + describe(image, image.rect().center())));

    t.player.stop();
    QVERIFY(FFmpegPlayer::waitForWorkers(10000));
}

QTEST_MAIN(ColoursTest)
#include "tst_colours.moc"
