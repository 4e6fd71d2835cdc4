// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The bilinear plane scaler that fits decoded pictures to their cells: the
// fast path and the plain filter give the same samples for every size pair,
// stride and position in memory, nothing outside the target is written, and
// what it cannot do it refuses. Then the row conversion to RGB32 that follows
// it: every pixel within one step of the exact colour of each matrix and range.

#include "media/planescaler.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The source sample under a target sample's centre, in 64ths, and the weight
// of the next one (the filter written out plainly).
int tap(int target, int sourceSize, int size, int& weight)
{
    const double position = std::max(0.0, (target + 0.5) * sourceSize / size - 0.5);
    const int sixtyFourths = int(std::floor(position * 64 + 0.5));
    int index = sixtyFourths / 64;
    weight = sixtyFourths % 64;
    if (index >= sourceSize - 1) {
        index = sourceSize - 1;
        weight = 0;
    }
    return index;
}

unsigned mix(unsigned a, unsigned b, int weight)
{
    return (a * unsigned(64 - weight) + b * unsigned(weight) + 32) / 64;
}

} // namespace

Q_DECLARE_METATYPE(YuvMatrix)

class TestPlaneScaler : public QObject
{
    Q_OBJECT

private slots:
    // Each row for every level of instructions this processor has, so that
    // the paths other processors take are checked here too.
    void sameAsThePlainFilter_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("offset"); // of the source in its buffer
        QTest::addColumn<int>("instructions");
        using Level = YVN::PlaneScaler::Instructions;
        const struct
        {
            const char* name;
            QSize source;
            QSize target;
            int offset;
        } cases[] = {
            {"sub-stream in a 4x4 grid cell", QSize(640, 360), QSize(480, 270), 0},
            {"its chroma", QSize(320, 180), QSize(240, 135), 0},
            {"halved main stream, one row and column less", QSize(480, 270), QSize(478, 268), 0},
            {"by two exactly, unaligned", QSize(64, 18), QSize(32, 9), 5},
            {"enlarged", QSize(100, 50), QSize(174, 92), 3},
            {"narrower than one block", QSize(13, 5), QSize(7, 3), 1},
            {"one sample", QSize(2, 2), QSize(1, 1), 0},
        };
        const struct
        {
            const char* name;
            Level level;
        } levels[] = {{"plain", Level::Plain}, {"SSSE3", Level::Ssse3}, {"AVX2", Level::Avx2}};
        for (const auto& level : levels) {
            YVN::PlaneScaler probe;
            probe.prepare(64, 64, 48, 48, level.level);
            if (probe.instructions() != level.level)
                continue; // not on this processor
            for (const auto& c : cases)
                QTest::addRow("%s, %s", c.name, level.name) << c.source << c.target << c.offset << int(level.level);
        }
    }

    void sameAsThePlainFilter()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(int, offset);
        QFETCH(int, instructions);
        const int sourceStride = source.width() + 11;
        std::vector<uint8_t> input(size_t(offset + sourceStride * source.height()));
        QRandomGenerator random(uint(source.width() * 1000 + target.width()));
        for (uint8_t& sample : input)
            sample = uint8_t(random.bounded(256));
        // Extremes in the first block, where overflow or rounding would show.
        for (int x = 0; x < std::min(16, source.width()); ++x) {
            input[size_t(offset + x)] = 255;
            if (source.height() > 1)
                input[size_t(offset + sourceStride + x)] = x % 2 ? 255 : 0;
        }

        YVN::PlaneScaler scaler;
        QVERIFY(scaler.prepare(source.width(), source.height(), target.width(), target.height(),
                               YVN::PlaneScaler::Instructions(instructions)));
        QCOMPARE(int(scaler.instructions()), instructions);
        QVERIFY(scaler.isPreparedFor(source.width(), source.height(), target.width(), target.height()));
        const int targetStride = target.width() + 9;
        std::vector<uint8_t> output(size_t(1 + targetStride * target.height()), 0xAA);
        scaler.scale(input.data() + offset, sourceStride, output.data() + 1, targetStride);

        auto at = [&](int x, int y) { return unsigned(input[size_t(offset + y * sourceStride + x)]); };
        for (int y = 0; y < target.height(); ++y) {
            int rowWeight = 0;
            const int upper = tap(y, source.height(), target.height(), rowWeight);
            const int lower = std::min(upper + 1, source.height() - 1);
            for (int x = 0; x < target.width(); ++x) {
                int columnWeight = 0;
                const int left = tap(x, source.width(), target.width(), columnWeight);
                const int right = std::min(left + 1, source.width() - 1);
                const unsigned expected = mix(mix(at(left, upper), at(left, lower), rowWeight),
                                              mix(at(right, upper), at(right, lower), rowWeight), columnWeight);
                QCOMPARE(unsigned(output[size_t(1 + y * targetStride + x)]), expected);
            }
            // Nothing is written past the row.
            for (int x = target.width(); x < targetStride && 1 + y * targetStride + x < int(output.size()); ++x)
                QCOMPARE(output[size_t(1 + y * targetStride + x)], uint8_t(0xAA));
        }
        QCOMPARE(output[0], uint8_t(0xAA));
    }

    void flatStaysFlat()
    {
        std::vector<uint8_t> input(640 * 360, 77);
        std::vector<uint8_t> output(480 * 270, 0);
        YVN::PlaneScaler scaler;
        QVERIFY(scaler.prepare(640, 360, 480, 270));
        scaler.scale(input.data(), 640, output.data(), 480);
        QVERIFY(std::all_of(output.begin(), output.end(), [](uint8_t sample) { return sample == 77; }));
    }

    void rowToRgbWithinOneStep_data()
    {
        QTest::addColumn<YuvMatrix>("matrix");
        QTest::addColumn<bool>("fullRange");
        QTest::addColumn<int>("width");
        QTest::newRow("BT.601, limited range, a cell's row") << YuvMatrix::Bt601 << false << 480;
        QTest::newRow("BT.601, limited range, a cell's row with a rest of fifteen") << YuvMatrix::Bt601 << false
                                                                                    << 479;
        QTest::newRow("BT.601, full range, odd width with a rest") << YuvMatrix::Bt601 << true << 37;
        QTest::newRow("BT.709, limited range, one block and one pixel") << YuvMatrix::Bt709 << false << 17;
        QTest::newRow("BT.709, full range, a cell's row") << YuvMatrix::Bt709 << true << 480;
        QTest::newRow("BT.2020, limited range, narrower than one block") << YuvMatrix::Bt2020 << false << 5;
        QTest::newRow("BT.2020, full range, a cell's row with a rest") << YuvMatrix::Bt2020 << true << 479;
    }

    void rowToRgbWithinOneStep()
    {
        if (!YVN::RowConversionAvailable())
            QSKIP("the row conversion needs AVX2");
        QFETCH(YuvMatrix, matrix);
        QFETCH(bool, fullRange);
        QFETCH(int, width);
        const int chromaWidth = (width + 1) / 2;
        std::vector<uint8_t> luma(static_cast<size_t>(width));
        std::vector<uint8_t> blue(static_cast<size_t>(chromaWidth));
        std::vector<uint8_t> red(static_cast<size_t>(chromaWidth));
        QRandomGenerator random(static_cast<quint32>(width));
        for (uint8_t& sample : luma)
            sample = uint8_t(random.bounded(256));
        for (size_t i = 0; i < blue.size(); ++i) {
            blue[i] = uint8_t(random.bounded(256));
            red[i] = uint8_t(random.bounded(256));
        }
        // The corners of the colour space, where clamping shows.
        const uint8_t corners[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 255}, {0, 255, 0}, {16, 128, 128}};
        for (int i = 0; i < 5 && 2 * i < width; ++i) {
            luma[size_t(2 * i)] = corners[i][0];
            blue[size_t(i)] = corners[i][1];
            red[size_t(i)] = corners[i][2];
        }
        std::vector<uint32_t> out(size_t(width) + 1, 0xAAAAAAAAu);
        YVN::ConvertRowToRgb32(luma.data(), blue.data(), red.data(), out.data(), width, {matrix, fullRange});

        // The matrix from its luma weights of red and blue, as the ITU gives them.
        const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : matrix == YuvMatrix::Bt2020 ? 0.2627 : 0.299;
        const double kb = matrix == YuvMatrix::Bt709 ? 0.0722 : matrix == YuvMatrix::Bt2020 ? 0.0593 : 0.114;
        const double kg = 1 - kr - kb;
        const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
        for (int x = 0; x < width; ++x) {
            const double y = fullRange ? luma[size_t(x)] : 255.0 / 219.0 * (luma[size_t(x)] - 16);
            const double u = (blue[size_t(x / 2)] - 128.0) * chroma;
            const double v = (red[size_t(x / 2)] - 128.0) * chroma;
            const double exact[3] = {y + 2 * (1 - kr) * v, y - (2 * kb * (1 - kb) * u + 2 * kr * (1 - kr) * v) / kg,
                                     y + 2 * (1 - kb) * u};
            const QRgb pixel = out[size_t(x)];
            const int got[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            QCOMPARE(qAlpha(pixel), 255);
            for (int c = 0; c < 3; ++c) {
                const double expected = std::min(255.0, std::max(0.0, exact[c]));
                QVERIFY2(std::abs(got[c] - expected) <= 1.0,
                         qPrintable(QStringLiteral("pixel %1 channel %2: %3, exactly %4").arg(x).arg(c).arg(got[c]).arg(expected)));
            }
        }
        QCOMPARE(out[size_t(width)], 0xAAAAAAAAu); // nothing past the row
    }

    // Two rows over one chroma row at once: the pixels of two single rows,
    // for every length of a row's end, and nothing written past either row.
    void rowPairSameAsTwoRows()
    {
        if (!YVN::RowConversionAvailable())
            QSKIP("the row conversion needs AVX2");
        QRandomGenerator random(7);
        for (int width = 1; width <= 66; ++width) {
            for (const YuvColours colours : {YuvColours{YuvMatrix::Bt601, false}, YuvColours{YuvMatrix::Bt709, true}}) {
                const int chromaWidth = (width + 1) / 2;
                // Each row in its own buffer of its exact size.
                std::vector<uint8_t> upper(static_cast<size_t>(width));
                std::vector<uint8_t> lower(static_cast<size_t>(width));
                std::vector<uint8_t> blue(static_cast<size_t>(chromaWidth));
                std::vector<uint8_t> red(static_cast<size_t>(chromaWidth));
                for (std::vector<uint8_t>* plane : {&upper, &lower, &blue, &red})
                    for (uint8_t& sample : *plane)
                        sample = uint8_t(random.bounded(256));
                std::vector<uint32_t> single[2];
                std::vector<uint32_t> pair[2];
                for (int row = 0; row < 2; ++row) {
                    single[row].assign(size_t(width) + 1, 0xAAAAAAAAu);
                    pair[row].assign(size_t(width) + 1, 0xAAAAAAAAu);
                    YVN::ConvertRowToRgb32(row ? lower.data() : upper.data(), blue.data(), red.data(),
                                           single[row].data(), width, colours);
                }
                YVN::ConvertRowPairToRgb32(upper.data(), lower.data(), blue.data(), red.data(), pair[0].data(),
                                           pair[1].data(), width, colours);
                for (int row = 0; row < 2; ++row) {
                    QVERIFY2(pair[row] == single[row],
                             qPrintable(QStringLiteral("width %1, row %2, matrix %3, full range %4")
                                            .arg(width)
                                            .arg(row)
                                            .arg(int(colours.matrix))
                                            .arg(colours.fullRange)));
                    QCOMPARE(pair[row][size_t(width)], 0xAAAAAAAAu);
                }
            }
        }
    }

    void refusesWhatItCannotDo_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("more than halved across") << QSize(961, 540) << QSize(480, 270);
        QTest::newRow("empty source") << QSize(0, 10) << QSize(4, 4);
        QTest::newRow("empty target") << QSize(10, 10) << QSize(4, 0);
    }

    void refusesWhatItCannotDo()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        YVN::PlaneScaler scaler;
        QVERIFY(!scaler.prepare(source.width(), source.height(), target.width(), target.height()));
        QVERIFY(!scaler.isPreparedFor(source.width(), source.height(), target.width(), target.height()));
    }
};

QTEST_GUILESS_MAIN(TestPlaneScaler)
#include "tst_planescaler.moc"
