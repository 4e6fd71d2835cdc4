// The busy indicator: defaults, geometry, rotation phase, setters and the
// fading of its lines.

#include "ui/live/waitingspinnerwidget.h"

#include <QImage>
#include <QtTest>

#include <cmath>

// Each private slot is a separate QtTest case; lineColours_data feeds lineColours one row at a
// time, and the rows never share a spinner.
class TestWaitingSpinner : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        QWidget parent;
        // The two flags are the reverse of those in disablesParent; with this pair the parent
        // stays enabled while the spinner runs.
        WaitingSpinnerWidget spinner(&parent, true, false);
        QCOMPARE(spinner.size(), QSize(40, 40));
        QCOMPARE(spinner.timerInterval(), 31);
        QCOMPARE(spinner.numberOfLines(), 20);
        QCOMPARE(spinner.color(), QColor(Qt::black));
        QCOMPARE(spinner.roundness(), 100.0);
        QVERIFY(qFuzzyCompare(spinner.revolutionsPersSecond(), M_PI / 2));
        QVERIFY(qFuzzyCompare(spinner.minimumTrailOpacity(), M_PI));
        QVERIFY(!spinner.isSpinning());
        QVERIFY(spinner.isHidden());
    }

    void startStopAndPhase()
    {
        QWidget parent;
        parent.resize(640, 360);
        parent.show();
        WaitingSpinnerWidget spinner(&parent, true, false);
        spinner.start();
        QVERIFY(spinner.isSpinning());
        QVERIFY(spinner.isVisible());
        // The spinner sits at the centre of its 640x360 parent: (640 - 40) / 2 = 300 and (360 -
        // 40) / 2 = 160.
        QCOMPARE(spinner.pos(), QPoint(300, 160));
        QVERIFY(parent.isEnabled());

        // Twenty-five steps wrap around the 20 lines: 25 mod 20 leaves index 5.
        for (int i = 0; i < 25; ++i)
            spinner.rotate();
        QCOMPARE(spinner.currentLineIndex(), 5); // a turn takes 20 steps
        spinner.start();
        QCOMPARE(spinner.currentLineIndex(), 5); // a running spinner keeps its phase
        spinner.stop();
        QVERIFY(!spinner.isSpinning());
        QVERIFY(spinner.isHidden());
        // Stopping resets the phase to zero as well as hiding the widget.
        QCOMPARE(spinner.currentLineIndex(), 0);
        spinner.stop(); // harmless when stopped
        // This is polled through the event loop, so a timer tick that still arrived after stop
        // would show up as a non-zero index.
        QTRY_VERIFY(spinner.currentLineIndex() == 0);
    }

    void disablesParent()
    {
        QWidget parent;
        WaitingSpinnerWidget spinner(&parent, false, true);
        spinner.start();
        QVERIFY(!parent.isEnabled());
        spinner.stop();
        QVERIFY(parent.isEnabled());
    }

    void setters()
    {
        // With no parent, the setters and rendering must work on a top-level widget.
        WaitingSpinnerWidget spinner(nullptr, true, false);
        // Roundness is clamped at both ends to the range 0 to 100.
        spinner.setRoundness(150);
        QCOMPARE(spinner.roundness(), 100.0);
        spinner.setRoundness(-5);
        QCOMPARE(spinner.roundness(), 0.0);
        spinner.setLineLength(20);
        spinner.setInnerRadius(5);
        // A line length of 20 plus an inner radius of 5, doubled, matches the 50 by 50 checked
        // here.
        QCOMPARE(spinner.size(), QSize(50, 50));
        spinner.setNumberOfLines(10);
        // Halving the line count roughly doubles the tick: 31 ms at 20 lines, 63 ms at 10.
        QCOMPARE(spinner.timerInterval(), 63);
        // Nothing to turn: no division by zero, a slow tick.
        spinner.setNumberOfLines(0);
        QCOMPARE(spinner.timerInterval(), 1000);
        spinner.rotate();
        QCOMPARE(spinner.currentLineIndex(), 0);
        spinner.setNumberOfLines(12);
        // A negative speed falls back to the same 1000 ms tick as zero lines.
        spinner.setRevolutionsPerSecond(-1);
        QCOMPARE(spinner.timerInterval(), 1000);
        // Painting an odd configuration is harmless.
        spinner.setNumberOfLines(0);
        spinner.resize(50, 50);
        QImage image(50, 50, QImage::Format_ARGB32);
        // Only checks that painting copes with zero lines; the pixels are never inspected.
        spinner.render(&image);
    }

    void lineColours_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<double>("alpha");
        QTest::newRow("bright line") << 0 << 1.0;
        // Alpha falls linearly from 1.0 by (1 - M_PI / 100) / 17 for each line behind the bright
        // one.
        QTest::newRow("one behind") << 1 << 1.0 - (1.0 - M_PI / 100) / 17;
        QTest::newRow("last faded") << 16 << 1.0 - 16 * (1.0 - M_PI / 100) / 17;
        // From distance 17 on, every line stays at the floor M_PI / 100, where the fourth
        // argument, M_PI, reappears divided by 100.
        QTest::newRow("past the trail") << 17 << M_PI / 100;
        QTest::newRow("farthest") << 19 << M_PI / 100;
    }

    void lineColours()
    {
        QFETCH(int, distance);
        QFETCH(double, alpha);
        const QColor colour = WaitingSpinnerWidget::currentLineColor(distance, 20, 80.0, M_PI, QColor(20, 200, 20));
        QVERIFY2(std::abs(colour.alphaF() - alpha) < 0.005, qPrintable(QString::number(colour.alphaF())));
        // Only alpha is changed, so the base colour's green of 200 comes through untouched.
        QCOMPARE(colour.green(), 200);
        // The result is the second index minus the first, wrapped by the line count: 1 - 3 + 20 =
        // 18, and 3 - 1 = 2.
        QCOMPARE(WaitingSpinnerWidget::lineCountDistanceFromPrimary(3, 1, 20), 18);
        QCOMPARE(WaitingSpinnerWidget::lineCountDistanceFromPrimary(1, 3, 20), 2);
    }
};

QTEST_MAIN(TestWaitingSpinner)
#include "tst_waitingspinner.moc"
