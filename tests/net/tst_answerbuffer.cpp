// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The block queue that holds an answer until its reader takes it: every
// byte comes out once and in order, whatever the sizes of the appends and
// reads fall against the block boundaries, read in pieces while more comes
// (as a reply is read) or taken whole at the end (as a worker's body is).

#include <QBuffer>
#include <QtTest>

#include "net/answerbuffer.h"

namespace {

constexpr int Block = int(AnswerBuffer::BlockBytes);

// Bytes whose order shows where one went missing or came twice.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

} // namespace

class TestAnswerBuffer : public QObject
{
    Q_OBJECT

private slots:
    void bytesComeOutInOrder_data()
    {
        // Each list is used in turn, over and over, until `total` bytes
        // went in; a read follows each append when `reads` is not empty,
        // and take() gives the rest at the end.
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("appends");
        QTest::addColumn<QList<int>>("reads");
        QTest::addColumn<bool>("fromDevice");
        QTest::newRow("a block less one, taken") << Block - 1 << QList<int>{Block - 1} << QList<int>{} << false;
        QTest::newRow("whole blocks, taken") << 3 * Block << QList<int>{Block} << QList<int>{} << false;
        QTest::newRow("odd appends across blocks, taken") << 5 * Block + 3 << QList<int>{2048, 1000, 7, Block + 1}
                                                          << QList<int>{} << false;
        QTest::newRow("read in pieces while more comes") << 6 * Block + 11 << QList<int>{2048, 13, 5000}
                                                         << QList<int>{1, Block - 1, 3000, Block + 5, 0} << false;
        QTest::newRow("read to the last byte each time") << 4 * Block << QList<int>{Block / 2, Block + 1}
                                                         << QList<int>{Block / 2, Block + 1} << false;
        QTest::newRow("from a device, in reads that cross blocks") << 4 * Block + 100 << QList<int>{Block + 7, 333}
                                                                   << QList<int>{} << true;
        QTest::newRow("from a device, read in pieces") << 3 * Block << QList<int>{5000, Block - 3}
                                                       << QList<int>{4999, 2} << true;
    }

    void bytesComeOutInOrder()
    {
        QFETCH(int, total);
        QFETCH(QList<int>, appends);
        QFETCH(QList<int>, reads);
        QFETCH(bool, fromDevice);
        const QByteArray all = pattern(total);
        QBuffer device;
        device.setData(all);
        QVERIFY(device.open(QIODevice::ReadOnly));

        AnswerBuffer buffer;
        QByteArray out;
        int in = 0;
        for (int step = 0; in < total; ++step) {
            const int n = qMin(appends.at(step % appends.size()), total - in);
            if (fromDevice) {
                QCOMPARE(buffer.appendFrom(&device, n), qint64(n));
            } else {
                buffer.append(all.constData() + in, n);
            }
            in += n;
            if (!reads.isEmpty()) {
                QByteArray piece(reads.at(step % reads.size()), Qt::Uninitialized);
                const qint64 got = buffer.read(piece.data(), piece.size());
                QCOMPARE(got, qMin(qint64(piece.size()), qint64(in - out.size())));
                out += piece.left(int(got));
            }
            QCOMPARE(buffer.size(), qint64(in - out.size()));
        }
        if (fromDevice)
            QCOMPARE(buffer.appendFrom(&device, 10), qint64(0)); // nothing more to read
        out += buffer.take();
        QCOMPARE(buffer.size(), qint64(0));
        QCOMPARE(out.size(), all.size());
        QVERIFY(out == all);

        // Empty, it is used again from its start.
        buffer.append(all.constData(), 5);
        QCOMPARE(buffer.take(), all.left(5));
        QVERIFY(buffer.take().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnswerBuffer)
#include "tst_answerbuffer.moc"
