// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The 2x2 mean that shrinks large pictures before their colour conversion:
// the fast path and the plain one give the same samples, at any width,
// stride and position in memory.

#include "media/planehalving.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

namespace {

uint8_t expected(const std::vector<uint8_t>& plane, int stride, int offset, int x, int y)
{
    auto at = [&](int px, int py) { return unsigned(plane[size_t(offset + py * stride + px)]); };
    auto mean = [](unsigned a, unsigned b) { return (a + b + 1) >> 1; };
    return uint8_t(mean(mean(at(2 * x, 2 * y), at(2 * x, 2 * y + 1)), mean(at(2 * x + 1, 2 * y), at(2 * x + 1, 2 * y + 1))));
}

} // namespace

class TestPlaneHalving : public QObject
{
    Q_OBJECT

private slots:
    void sameAsThePlainMean_data()
    {
        QTest::addColumn<int>("width"); // of the output
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("offset"); // of the source in its buffer
        QTest::newRow("a cell of a main stream") << 480 << 270 << 0;
        QTest::newRow("narrower than one block") << 7 << 3 << 1;
        QTest::newRow("one block and a rest, unaligned") << 23 << 5 << 3;
        QTest::newRow("one sample") << 1 << 1 << 0;
    }

    void sameAsThePlainMean()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, offset);
        const int sourceStride = 2 * width + 13;
        std::vector<uint8_t> source(size_t(offset + sourceStride * 2 * height));
        QRandomGenerator random(width * 1000 + height);
        for (uint8_t& sample : source)
            sample = uint8_t(random.bounded(256));
        // Extremes, where rounding shows.
        source[size_t(offset)] = 255;
        source[size_t(offset + 1)] = 255;
        source[size_t(offset + sourceStride)] = 255;
        source[size_t(offset + sourceStride + 1)] = 254;

        const int targetStride = width + 5;
        std::vector<uint8_t> target(size_t(targetStride * height + 1), 0xAA);
        YVN::HalvePlane(source.data() + offset, sourceStride, target.data() + 1, targetStride, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                QCOMPARE(target[size_t(1 + y * targetStride + x)], expected(source, sourceStride, offset, x, y));
            // Nothing is written past the row.
            for (int x = width; x < targetStride && 1 + y * targetStride + x < int(target.size()); ++x)
                QCOMPARE(target[size_t(1 + y * targetStride + x)], uint8_t(0xAA));
        }
        QCOMPARE(target[0], uint8_t(0xAA));
        QCOMPARE(target[1], uint8_t(255));
    }

    // Two halvings in one pass give the samples of two passes.
    void quarterIsTwoHalvings_data()
    {
        QTest::addColumn<int>("width"); // of the output
        QTest::addColumn<int>("height");
        QTest::newRow("a cell of a 1080p main stream") << 480 << 270;
        QTest::newRow("wide blocks, a narrow one and a rest") << 45 << 5;
        QTest::newRow("one block and a rest") << 13 << 3;
        QTest::newRow("one sample") << 1 << 1;
    }

    void quarterIsTwoHalvings()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const int sourceStride = 4 * width + 7;
        std::vector<uint8_t> source(size_t(sourceStride * 4 * height));
        QRandomGenerator random(static_cast<quint32>(width * 1000 + height));
        for (uint8_t& sample : source)
            sample = uint8_t(random.bounded(256));
        std::vector<uint8_t> half(size_t(2 * width * 2 * height));
        std::vector<uint8_t> twice(size_t(width * height));
        YVN::HalvePlane(source.data(), sourceStride, half.data(), 2 * width, 2 * width, 2 * height);
        YVN::HalvePlane(half.data(), 2 * width, twice.data(), width, width, height);
        const int targetStride = width + 3;
        std::vector<uint8_t> once(size_t(targetStride * height), 0xAA);
        YVN::QuarterPlane(source.data(), sourceStride, once.data(), targetStride, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                QCOMPARE(once[size_t(y * targetStride + x)], twice[size_t(y * width + x)]);
            for (int x = width; x < targetStride; ++x)
                QCOMPARE(once[size_t(y * targetStride + x)], uint8_t(0xAA));
        }
    }

    void flatStaysFlat()
    {
        std::vector<uint8_t> source(64 * 8, 77);
        std::vector<uint8_t> target(32 * 4, 0);
        YVN::HalvePlane(source.data(), 64, target.data(), 32, 32, 4);
        for (uint8_t sample : target)
            QCOMPARE(sample, uint8_t(77));
    }
};

QTEST_GUILESS_MAIN(TestPlaneHalving)
#include "tst_planehalving.moc"
