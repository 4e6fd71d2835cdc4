// The PTZ pad: where a press lands on the mask decides the one signal it
// emits; the pad hides when the main window moves.

#include "ui/live/ptzcontrolswidget.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestPtzPad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QMainWindow> mainWindow;
    std::unique_ptr<PTZControlsWidget> pad;

    // Builds the mouse event and delivers it straight to the pad with sendEvent, so any signal has
    // reached the spies before this returns. A press carries its own button in the button state; a
    // release carries no buttons, since the button has just come up.
    void send(QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, position, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QApplication::sendEvent(pad.get(), &event);
    }

private slots:
    // Runs before every case, so each case starts with a new window and a new pad. The window is
    // made and shown first because the pad looks for it when it is built.
    void init()
    {
        // The pad watches the application's main window, found when it is built.
        mainWindow = std::make_unique<QMainWindow>();
        mainWindow->resize(300, 200);
        mainWindow->show();
        pad = std::make_unique<PTZControlsWidget>(nullptr);
    }

    // Destroys the pad before the window it watches, the reverse of the order in which init made
    // them.
    void cleanup()
    {
        pad.reset();
        mainWindow.reset();
    }

    // The hit-test points below depend on these facts: the pad is its own frameless, translucent
    // window, 128 by 128 pixels, with its centre at (64, 64).
    void frame()
    {
        QCOMPARE(pad->size(), QSize(128, 128));
        QVERIFY(pad->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(pad->isWindow());
        QVERIFY(pad->testAttribute(Qt::WA_TranslucentBackground));
    }

    void hitTest_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("expected"); // "move <zone>", "in", "out" or "" for nothing

        // Centre (64, 64): ring sectors between radius 36 and 63, a disc of
        // radius 35 split by a gap along y = 63..64.
        QTest::newRow("up-left") << QPointF(29, 29) << "move 1";
        QTest::newRow("up") << QPointF(64, 14) << "move 2";
        QTest::newRow("up-right") << QPointF(99, 29) << "move 3";
        QTest::newRow("left") << QPointF(14, 64) << "move 4";
        QTest::newRow("right") << QPointF(114, 64) << "move 6";
        QTest::newRow("down-left") << QPointF(29, 99) << "move 7";
        QTest::newRow("down") << QPointF(64, 114) << "move 8";
        QTest::newRow("down-right") << QPointF(99, 99) << "move 9";
        // This point is 62 pixels from the centre, just inside the ring's outer radius.
        QTest::newRow("outer edge of up") << QPointF(64, 2) << "move 2";
        // This point is 37 pixels right of the centre, so it lands on the inner rim of the right
        // sector.
        QTest::newRow("inner edge of right") << QPointF(101, 64) << "move 6";
        QTest::newRow("just above centre") << QPointF(64, 60) << "in";
        QTest::newRow("just below centre") << QPointF(64, 68) << "out";
        QTest::newRow("top of disc") << QPointF(64, 32) << "in";
        QTest::newRow("bottom of disc") << QPointF(64, 96) << "out";
        // The point rounds to (64, 14), the same pixel as the plain "up" row.
        QTest::newRow("fraction rounds into up") << QPointF(63.6, 13.6) << "move 2";
        // The point rounds to (64, 64), the centre, which lies in the gap.
        QTest::newRow("fraction rounds into the gap") << QPointF(64.2, 63.5) << "";
        QTest::newRow("gap across the disc") << QPointF(64, 64) << "";
        QTest::newRow("gap at the disc's left end") << QPointF(31, 63) << "";
        QTest::newRow("between disc and ring") << QPointF(64, 28) << "";
        QTest::newRow("line up / up-right") << QPointF(83, 18) << "";
        QTest::newRow("line left / down-left") << QPointF(18, 83) << "";
        QTest::newRow("transparent corner") << QPointF(2, 2) << "";
        // The corner pixel is about 89 pixels from the centre, well beyond the ring.
        QTest::newRow("last pixel") << QPointF(127, 127) << "";
        QTest::newRow("outside, left") << QPointF(-3, 64) << "";
        QTest::newRow("outside, below") << QPointF(64, 140) << "";
    }

    // One press, at most one signal, chosen by the mask's colour.
    void hitTest()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, expected);
        QSignalSpy moves(pad.get(), &PTZControlsWidget::signal_ptzMove);
        QSignalSpy zoomIn(pad.get(), &PTZControlsWidget::signal_ptzZoomIn);
        QSignalSpy zoomOut(pad.get(), &PTZControlsWidget::signal_ptzZoomOut);

        send(QEvent::MouseButtonPress, point);
        send(QEvent::MouseButtonRelease, point);

        // Every signal is collected into one list, so a second signal or a signal of the wrong
        // kind also fails the single comparison at the end.
        QStringList seen;
        for (const QList<QVariant>& move : moves) {
            // Each move from a pad press carries the pad's fixed speed, whatever the zone.
            QCOMPARE(move.at(1).toInt(), PTZControlsWidget::PadSpeed);
            seen << "move " + move.at(0).toString();
        }
        for (int i = 0; i < zoomIn.count(); ++i)
            seen << "in";
        for (int i = 0; i < zoomOut.count(); ++i)
            seen << "out";
        // An empty expected string means that no signal is allowed at all.
        QCOMPARE(seen, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // Any button counts; a release alone sends nothing.
    void buttonsAndRelease()
    {
        QSignalSpy moves(pad.get(), &PTZControlsWidget::signal_ptzMove);
        // A right-button press at the point of the "up" row still emits one move.
        send(QEvent::MouseButtonPress, QPointF(64, 14), Qt::RightButton);
        QCOMPARE(moves.count(), 1);
        // The release lands on the point of the "right" row and adds nothing, so the press alone
        // decides.
        send(QEvent::MouseButtonRelease, QPointF(114, 64));
        QCOMPARE(moves.count(), 1);
    }

    void hidesWhenTheMainWindowMoves()
    {
        pad->show();
        QVERIFY(pad->isVisible());
        mainWindow->move(mainWindow->pos() + QPoint(40, 30));
        // The hide comes through the event loop after the window's move, so the check waits for
        // it.
        QTRY_VERIFY(!pad->isVisible());

        // A move while the pad is hidden leaves it hidden, and the window still moves.
        const QPoint before = mainWindow->pos();
        mainWindow->move(before + QPoint(10, 0));
        QTRY_COMPARE(mainWindow->pos(), before + QPoint(10, 0));
        QVERIFY(!pad->isVisible());
    }

    void hidesWhenItLosesTheFocus()
    {
        pad->show();
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        // The focus-out event is delivered directly, and the pad is hidden at once, without
        // waiting.
        QApplication::sendEvent(pad.get(), &focusOut);
        QVERIFY(!pad->isVisible());
    }
};

QTEST_MAIN(TestPtzPad)
#include "tst_ptzpad.moc"
