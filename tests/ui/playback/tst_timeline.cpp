// The day timeline and its bars: windows, zoom, the shared axis (labels,
// spans, hover and clicks agree), the marker across zooms, and the buttons.
#include "core/stylesheet.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/playbackhistogramcontainer.h"
#include "ui/playback/textrubberband.h"

#include <QHoverEvent>
#include <QLayout>
#include <QPushButton>
#include <QRubberBand>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Every time in these tests is built on this date by at(), so a day offset of -1 or +1 means the
// day before or the day after it.
const QDate Day(2024, 3, 5);
// The bars' width in the tests: whole minutes per pixel in every zoomed window.
constexpr int BarsWidth = 960;

// Builds a local date-time from an "hh:mm" string on Day shifted by dayOffset days; for example,
// at("02:00", 1) is 02:00 on the following day.
QDateTime at(const QString& hhmm, int dayOffset = 0)
{
    return QDateTime(Day.addDays(dayOffset), QTime::fromString(hhmm, "hh:mm"), Qt::LocalTime);
}

// A timeline on screen whose bars are exactly BarsWidth wide.
bool prepare(PlaybackHistogramContainer& timeline)
{
    // The first resize and layout pass only measure how much of the timeline's width goes to the
    // bars. The second resize then adds the difference to the whole widget, so the bars come out
    // exactly BarsWidth wide as long as the space around them stays fixed. Callers QVERIFY the
    // result, so a layout that cannot reach that width stops the test instead of skewing every
    // pixel check.
    timeline.resize(1100, 80);
    timeline.show();
    timeline.layout()->activate();
    const int width = timeline.GetHistogramRect().width();
    timeline.resize(timeline.width() + BarsWidth - width, 80);
    timeline.layout()->activate();
    QCoreApplication::processEvents();
    return timeline.GetHistogramRect().width() == BarsWidth;
}

// The x of a time in the timeline's coordinates.
int xOf(const PlaybackHistogramContainer& timeline, const QDateTime& time)
{
    // Counts the seconds from the view start and scales them by the container's pixels per second.
    // For example, in the 06:00-18:00 window, 14:30 is 30600 s in at 960/43200 px/s, which gives
    // 680 px right of the bars' left edge.
    return timeline.GetHistogramRect().left()
           + int(std::lround(timeline.GetViewStartTime().secsTo(time) * timeline.GetPixelsPerSecond()));
}

QPoint barPoint(const PlaybackHistogramContainer& timeline, int x)
{
    // Two pixels below the top of the bars rectangle, so the point is inside the bars whatever x
    // is passed.
    return QPoint(x, timeline.GetHistogramRect().top() + 2);
}

void hover(PlaybackHistogramContainer& timeline, const QPoint& position)
{
    // The old position is irrelevant here. sendEvent delivers the event synchronously, so the
    // container has handled it by the time hover() returns and the read-out can be checked at
    // once.
    QHoverEvent move(QEvent::HoverMove, position, QPoint(0, 0));
    QApplication::sendEvent(&timeline, &move);
}

// What the page does with a seek: the play position moves there.
void followSeeks(PlaybackHistogramContainer& timeline)
{
    // The seconds in a seek count from GetStartTime(), the day start, not from the view start.
    // Passing the timeline as the context object ties the lambda's connection to the timeline's
    // lifetime.
    QObject::connect(&timeline, &PlaybackHistogramContainer::signal_seek_to_time, &timeline,
                     [&timeline](qlonglong seconds) { timeline.SetCurrentTime(timeline.GetStartTime().addSecs(seconds)); });
}

YVN::EventTimeSpan* span(int type, const QDateTime& start, const QDateTime& end)
{
    // Builds a span of the given kind between start and end, for handing to AddEventList.
    auto* s = new YVN::EventTimeSpan();
    s->type = type;
    s->start = start;
    s->end = end;
    return s;
}

} // namespace

// Each private slot is one test case. A slot ending in _data fills the rows for the slot of the
// same name, which reads them with QFETCH.
class TestTimeline : public QObject
{
    Q_OBJECT

private slots:
    // With no SetDate the start time is invalid. Zooming in and out must then leave the view
    // invalid, produce no labels and keep both play buttons disabled.
    void beforeAnyDay()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        QVERIFY(!timeline.GetStartTime().isValid());
        timeline.slot_zoom_in();
        timeline.slot_zoom_out();
        QVERIFY(!timeline.GetViewStartTime().isValid());
        QVERIFY(timeline.GetTimePositions().isEmpty());
        QVERIFY(!timeline.GetPlayForwardButton()->isEnabled());
        QVERIFY(!timeline.GetPlayReverseButton()->isEnabled());
        // A click before any day seeks to 0 and the read-out is empty.
        QSignalSpy seeks(&timeline, &PlaybackHistogramContainer::signal_seek_to_time);
        // Ten pixels into the bars, a spot that lies inside the bars at any width.
        QTest::mousePress(&timeline, Qt::LeftButton, {}, barPoint(timeline, timeline.GetHistogramRect().left() + 10));
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.at(0).at(0).toLongLong(), 0);
        hover(timeline, barPoint(timeline, timeline.GetHistogramRect().left() + 10));
        QCOMPARE(timeline.GetHoverText(), QString());
    }

    // The whole day runs from 00:00 to 23:59:59. The test pins both the play position and
    // GetPlayPositionSeconds for a freshly set day.
    void wholeDay()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        QCOMPARE(timeline.GetStartTime(), at("00:00"));
        QCOMPARE(timeline.GetViewEndTime(), QDateTime(Day, QTime(23, 59, 59), Qt::LocalTime));
        QCOMPARE(timeline.GetPlayPosition(), at("00:00"));
        QCOMPARE(timeline.GetPlayPositionSeconds(), qint64(43200));
        const QVector<TimePosition>& columns = timeline.GetTimePositions();
        QCOMPARE(columns.size(), 24);
        // Each hour label is the hour zero-padded to two digits, from "00" for i = 0 to "23" for i
        // = 23.
        for (int i = 0; i < 24; ++i)
            QCOMPARE(columns.at(i).text, QString("%1").arg(i, 2, 10, QChar('0')));
    }

    // Labels, spans, hover and clicks use one mapping: in a zoomed window a
    // label sits over the spans of its time, and the pointer on a label reads
    // that label's time.
    void axisAgreesWithSpansHoverAndClicks()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        // Binds one 09:00-10:00 span to bar 0, so there is a span to line up with the labels.
        timeline.AddEventList("dev", "1", 0, {span(0, at("09:00"), at("10:00"))});
        timeline.slot_zoom_in(); // 06:00 - 18:00: 13 columns, 80 px an hour
        QCOMPARE(timeline.GetViewStartTime(), at("06:00"));
        const QVector<TimePosition> columns = timeline.GetTimePositions();
        QCOMPARE(columns.size(), 13);
        const int left = timeline.GetHistogramRect().left();
        for (int i = 0; i < columns.size(); ++i) {
            // The 12 hours across 960 px give 80 px an hour, so label i sits at left + 80 * i;
            // label 3 (09:00) is at left + 240.
            QCOMPARE(columns.at(i).rect.x(), double(left + 80 * i));
            QCOMPARE(columns.at(i).time, at("06:00").addSecs(3600 * i));
        }
        // Inside a zoomed window the labels switch from the whole day's "09" style to clock times
        // with am/pm.
        QCOMPARE(columns.at(3).text, QString("9:00 am"));
        QCOMPARE(columns.at(12).text, QString("6:00 pm"));

        // The span of 09:00 starts under the "9:00 am" label.
        HistogramBar* bar = timeline.GetSource(0);
        QVERIFY(bar);
        QCOMPARE(bar->width(), BarsWidth);
        QCOMPARE(bar->GetEvents().size(), 1);
        // Span rectangles are relative to the bar, so the bars' left edge is added before
        // comparing with the label, which is in timeline coordinates.
        QCOMPARE(bar->GetEvents().at(0).rect.x() + left, columns.at(3).rect.x());
        QCOMPARE(bar->GetEvents().at(0).rect.width(), 80.0);

        // The pointer on the label reads its time, and a click there seeks to it.
        hover(timeline, barPoint(timeline, int(columns.at(3).rect.x())));
        // The hover text carries seconds, which the label text does not.
        QCOMPARE(timeline.GetHoverText(), QString("9:00:00 am"));
        QSignalSpy seeks(&timeline, &PlaybackHistogramContainer::signal_seek_to_time);
        QTest::mousePress(&timeline, Qt::LeftButton, {}, barPoint(timeline, int(columns.at(3).rect.x())));
        QCOMPARE(seeks.count(), 1);
        // The seek value counts from the day start, 9 * 3600 = 32400, not from the 06:00 view
        // start.
        QCOMPARE(seeks.at(0).at(0).toLongLong(), qint64(9 * 3600));
    }

    // Each row: an optional click, then zoom steps with the window expected
    // after each. The play position never moves with the window, and every
    // bar's marker is where the play position falls in the new window.
    void zoomSequence_data()
    {
        // The click is an "hh:mm" string, or empty for no click.
        QTest::addColumn<QString>("click");
        QTest::addColumn<QStringList>("steps");
        // Each window is "hh:mm-hh:mm", with an optional "+1" or "-1" day suffix on either end, or
        // "day" for the whole day.
        QTest::addColumn<QStringList>("windows");

        // Five steps in, going from the whole 24 hours to 12, 4, 2 and then 1 hour. The fifth step
        // finds the window already at 1 hour and leaves it there.
        const QStringList in5 = {"in", "in", "in", "in", "in"};
        // Without a click the play position stays at 00:00, yet the first window is still
        // 06:00-18:00.
        QTest::newRow("whole day, in") << QString() << in5
                                       << QStringList{"06:00-18:00", "10:00-14:00", "11:00-13:00", "11:30-12:30",
                                                      "11:30-12:30"};
        // Zooming out from 1 hour goes to 2 hours, then 6 hours (10:00-16:00), then 12 hours, then
        // the whole day, and one more step out leaves the whole day in place.
        QTest::newRow("noon, in then out") << "12:00"
                                           << QStringList{"in", "in", "in", "in", "out", "out", "out", "out", "out"}
                                           << QStringList{"06:00-18:00", "10:00-14:00", "11:00-13:00", "11:30-12:30",
                                                          "11:00-13:00", "10:00-16:00", "06:00-18:00", "day", "day"};
        QTest::newRow("09:00, in") << "09:00" << QStringList{"in"} << QStringList{"03:00-15:00"};
        // Centring on 01:00 would start the window on the day before, so it is pinned to
        // 00:00-12:00 instead.
        QTest::newRow("01:00, window moved to the day start") << "01:00" << QStringList{"in"}
                                                               << QStringList{"00:00-12:00"};
        // At the end of the day the window is not pinned and runs on into the next day.
        QTest::newRow("23:00, window into the next day") << "23:00" << QStringList{"in"}
                                                          << QStringList{"17:00-05:00+1"};
        // Zooming out from 00:00-02:00 gives a 6-hour window that starts on the day before.
        QTest::newRow("00:30, out before the day start")
            << "00:30" << QStringList{"in", "in", "in", "out"}
            << QStringList{"00:00-12:00", "00:00-04:00", "00:00-02:00", "22:30-1-04:30"};
    }

    void zoomSequence()
    {
        QFETCH(QString, click);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, windows);

        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        followSeeks(timeline);
        timeline.SetDate(Day);
        QDateTime play = at("00:00");
        if (!click.isEmpty()) {
            play = at(click);
            // Clicks at the x of the wanted time; followSeeks turns the resulting seek into the
            // new play position.
            QTest::mousePress(&timeline, Qt::LeftButton, {}, barPoint(timeline, xOf(timeline, play)));
            // One pixel of the whole day is 90 s: the click lands within it;
            // the exact time then comes as a seek would bring it.
            QVERIFY2(qAbs(timeline.GetPlayPosition().secsTo(play)) <= 45, qPrintable(timeline.GetPlayPosition().toString()));
            // Sets the exact time so that the later equality checks on the play position do not
            // carry the click's rounding.
            timeline.SetCurrentTime(play);
        }

        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i) == "in")
                timeline.slot_zoom_in();
            else
                timeline.slot_zoom_out();
            // Steps and windows are paired by index, so each row needs exactly one window per
            // step.
            const QString& expected = windows.at(i);
            QDateTime start;
            QDateTime end;
            if (expected == "day") {
                start = at("00:00");
                end = QDateTime(Day, QTime(23, 59, 59), Qt::LocalTime);
            } else {
                // Splits only on a hyphen followed by two digits and a colon, so a "-1" suffix
                // survives. For example, "22:30-1-04:30" splits into "22:30-1" and "04:30".
                const QStringList ends = expected.split(QRegularExpression("-(?=\\d\\d:)"));
                // Strips a "+1" or "-1" suffix into a day offset for at(), so "17:00-05:00+1" ends
                // at 05:00 on the next day.
                auto parse = [](QString text) {
                    int offset = 0;
                    if (text.endsWith("+1")) {
                        offset = 1;
                        text.chop(2);
                    } else if (text.endsWith("-1")) {
                        offset = -1;
                        text.chop(2);
                    }
                    return at(text, offset);
                };
                start = parse(ends.at(0));
                end = parse(ends.at(1));
            }
            QCOMPARE(timeline.GetViewStartTime(), start);
            QCOMPARE(timeline.GetViewEndTime(), end);
            QCOMPARE(timeline.GetPlayPosition(), play);
            for (int b = 0; b < timeline.GetChannelCount(); ++b) {
                HistogramBar* bar = timeline.GetSource(b);
                // The marker x is relative to the bar: the seconds from the view start to the play
                // position times that bar's own pixels per second. It must agree to within half a
                // pixel for every bar, bound or not.
                const double expectedX = start.secsTo(play) * bar->GetPixelsPerSecond();
                QVERIFY2(qAbs(bar->GetCurrentTimeX() - expectedX) < 0.5,
                         qPrintable(QString("step %1, bar %2: marker at %3, expected %4")
                                        .arg(i).arg(b).arg(bar->GetCurrentTimeX()).arg(expectedX)));
            }
        }
    }

    // Sets the marker at noon, shrinks the timeline by 200 px and checks that the marker is
    // recomputed for the narrower bar.
    void markerFollowsResize()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        timeline.SetCurrentTime(at("12:00"));
        HistogramBar* bar = timeline.GetSource(0);
        // On the full-width bar the marker sits at exactly 43200 s times the bar's pixels per
        // second.
        QCOMPARE(bar->GetCurrentTimeX(), at("00:00").secsTo(at("12:00")) * bar->GetPixelsPerSecond());
        timeline.resize(timeline.width() - 200, 80);
        timeline.layout()->activate();
        QCoreApplication::processEvents();
        QCOMPARE(bar->width(), BarsWidth - 200);
        // The whole day spans 86399 s, so 760 px × 43200 / 86399 ≈ 380.004 px; the marker must be
        // within half a pixel of that.
        QVERIFY(qAbs(bar->GetCurrentTimeX() - (BarsWidth - 200) * 43200.0 / 86399.0) < 0.5);
    }

    void clickPositions_data()
    {
        // A comma-separated list of zoom steps, possibly empty.
        QTest::addColumn<QString>("window"); // zoom steps from the whole day after a click at noon
        // Position of the click as a share of the bars' width.
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("button");
        QTest::addColumn<qlonglong>("seconds"); // -1: no seek

        // In 06:00-18:00, 0.25 × 960 = 240 px at 45 s a pixel is 10800 s past 06:00, which is
        // 09:00, or 32400 s.
        QTest::newRow("a quarter of 06-18") << "in" << 0.25 << int(Qt::LeftButton) << qlonglong(9 * 3600);
        QTest::newRow("left edge of the day") << "" << 0.0 << int(Qt::LeftButton) << qlonglong(0);
        // In 11:30-12:30, 0.75 × 960 = 720 px at 3.75 s a pixel is 2700 s past 11:30, which is
        // 12:15, or 44100 s.
        QTest::newRow("three quarters of 11:30-12:30") << "in,in,in,in" << 0.75 << int(Qt::LeftButton)
                                                       << qlonglong(12 * 3600 + 15 * 60);
        QTest::newRow("right button does not seek") << "in" << 0.25 << int(Qt::RightButton) << qlonglong(-1);
    }

    void clickPositions()
    {
        QFETCH(QString, window);
        QFETCH(double, fraction);
        QFETCH(int, button);
        QFETCH(qlonglong, seconds);

        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        for (const QString& step : window.split(',', Qt::SkipEmptyParts))
            step == "in" ? timeline.slot_zoom_in() : timeline.slot_zoom_out();
        QSignalSpy seeks(&timeline, &PlaybackHistogramContainer::signal_seek_to_time);
        // int() truncates, so a fraction of 0.0 lands on the bars' left edge itself.
        const QPoint point = barPoint(timeline, timeline.GetHistogramRect().left() + int(fraction * BarsWidth));
        QTest::mousePress(&timeline, Qt::MouseButton(button), {}, point);
        if (seconds < 0) {
            QCOMPARE(seeks.count(), 0);
            QVERIFY(timeline.GetTimeLineBand()->isVisible()); // the read-out moved there instead
            // After a right click the line band's right edge sits on the clicked x, as it does
            // when hovering.
            QCOMPARE(timeline.GetTimeLineBand()->geometry().right(), point.x());
            return;
        }
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.at(0).at(0).toLongLong(), seconds);
    }

    // Windows reaching past the day: a click there seeks to the nearest end
    // of the picked day.
    void seeksStayWithinTheDay()
    {
        // The first half zooms in around 23:00 and clicks at 02:00 of the next day. The second
        // half builds the 22:30-04:30 window and clicks at 23:30 of the day before. Each click
        // must be clamped to the nearer end of the picked day.
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        followSeeks(timeline);
        timeline.SetDate(Day);
        QSignalSpy seeks(&timeline, &PlaybackHistogramContainer::signal_seek_to_time);
        timeline.SetCurrentTime(at("23:00"));
        timeline.slot_zoom_in(); // 17:00 - 05:00 of the next day
        QTest::mousePress(&timeline, Qt::LeftButton, {}, barPoint(timeline, xOf(timeline, at("02:00", 1))));
        // The seek is clamped to 86399, the last second of the day, and followSeeks moves the play
        // position there.
        QCOMPARE(seeks.last().at(0).toLongLong(), qlonglong(86399));
        QCOMPARE(timeline.GetPlayPosition(), QDateTime(Day, QTime(23, 59, 59), Qt::LocalTime));

        // The play position moves to 00:30 while the window is still 17:00-05:00; the zoom steps
        // that follow reproduce the last row of zoomSequence.
        timeline.SetCurrentTime(at("00:30"));
        timeline.slot_zoom_out();
        timeline.slot_zoom_out(); // the whole day
        timeline.slot_zoom_in();
        timeline.slot_zoom_in();
        timeline.slot_zoom_in();
        timeline.slot_zoom_out(); // 22:30 of the day before - 04:30
        QCOMPARE(timeline.GetViewStartTime(), at("22:30", -1));
        QTest::mousePress(&timeline, Qt::LeftButton, {}, barPoint(timeline, xOf(timeline, at("23:30", -1))));
        // A click before the day start seeks to 0, the day's first second.
        QCOMPARE(seeks.last().at(0).toLongLong(), qlonglong(0));
    }

    void hoverReadOut()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        // Zooms to 06:00-18:00, where 14:30 lies 680 px into the bars.
        timeline.slot_zoom_in();
        const int x = xOf(timeline, at("14:30"));
        hover(timeline, barPoint(timeline, x));
        QVERIFY(timeline.IsHoverActive());
        QCOMPARE(timeline.GetHoverText(), QString("2:30:00 pm"));
        // The bands are placed by the event itself, before any painting.
        QVERIFY(timeline.GetTimeLineBand()->isVisible());
        // Both corner points of a QRect are inclusive, so the line band is 2 px wide (x - 1 to x)
        // and spans the bars from top to bottom.
        QCOMPARE(timeline.GetTimeLineBand()->geometry(),
                 QRect(QPoint(x - 1, timeline.GetHistogramRect().top()), QPoint(x, timeline.GetHistogramRect().bottom())));
        QVERIFY(timeline.GetTimeTextBand()->isVisible());
        QCOMPARE(timeline.GetTimeTextBand()->GetText(), QString("2:30:00 pm"));
        // Only checks that the text band covers the pointer's x horizontally, not its exact
        // placement.
        QVERIFY(timeline.GetTimeTextBand()->geometry().contains(QPoint(x, timeline.GetTimeTextBand()->geometry().center().y())));

        // Left of the bars: everything hides.
        hover(timeline, QPoint(timeline.GetHistogramRect().left() - 3, 5));
        QVERIFY(!timeline.IsHoverActive());
        QVERIFY(!timeline.GetTimeLineBand()->isVisible());
        QVERIFY(!timeline.GetTimeTextBand()->isVisible());

        // Shows the bands again so the HoverLeave below has something to hide.
        hover(timeline, barPoint(timeline, x));
        QEvent leave(QEvent::HoverLeave);
        QApplication::sendEvent(&timeline, &leave);
        QVERIFY(!timeline.GetTimeLineBand()->isVisible());
        QVERIFY(!timeline.GetTimeTextBand()->isVisible());
    }

    // Both play buttons stay disabled until some bar holds spans.
    void playAndReverseButtons()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        QVERIFY(!timeline.GetPlayForwardButton()->isEnabled());
        timeline.AddEventList("dev", "1", 2, {span(0, at("01:00"), at("02:00"))});
        QVERIFY(timeline.GetPlayForwardButton()->isEnabled());
        QVERIFY(timeline.GetPlayReverseButton()->isEnabled());

        QSignalSpy forward(&timeline, &PlaybackHistogramContainer::signal_playforward_all);
        QSignalSpy pause(&timeline, &PlaybackHistogramContainer::signal_pause_all);
        // Play works as a toggle: the first click emits signal_playforward_all and leaves the
        // button pressed.
        timeline.GetPlayForwardButton()->click();
        QCOMPARE(forward.count(), 1);
        QVERIFY(timeline.isPlayButtonPressed());
        // Reverse pauses and releases Play, so the next Play click plays.
        timeline.GetPlayReverseButton()->click();
        QCOMPARE(pause.count(), 1);
        QVERIFY(!timeline.isPlayButtonPressed());
        timeline.GetPlayForwardButton()->click();
        QCOMPARE(forward.count(), 2);
        // A click while Play is pressed emits signal_pause_all instead of playing again.
        timeline.GetPlayForwardButton()->click();
        QCOMPARE(pause.count(), 2);
    }

    void barsAndBinding()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        // A day brings up four bars, indices 0 to 3; indices outside that range return null.
        QCOMPARE(timeline.GetChannelCount(), 4);
        QVERIFY(!timeline.GetSource(-1));
        QVERIFY(!timeline.GetSource(4));

        // Two spans of different kinds, kinds 0 and 4, both stay on the bar.
        timeline.AddEventList("dev", "1", 1, {span(0, at("01:00"), at("02:00")), span(4, at("03:00"), at("04:00"))});
        HistogramBar* bar = timeline.GetSource(1);
        QCOMPARE(bar->GetDeviceToken(), QString("dev"));
        QCOMPARE(bar->getGridIndex(), 1);
        QCOMPARE(bar->GetEvents().size(), 2);
        // Looking a bar up by device and source token returns the same bar as looking it up by
        // index.
        QCOMPARE(timeline.GetSource("dev", "1"), bar);
        // The latest list replaces the bar's spans and binding.
        timeline.AddEventList("dev", "2", 1, {span(0, at("05:00"), at("06:00"))});
        // The same device with source token "2" on index 1 rebinds bar 1 and replaces its spans.
        QCOMPARE(bar->GetVideoSourceToken(), QString("2"));
        QCOMPARE(bar->GetEvents().size(), 1);
        // An index without a bar binds nothing.
        timeline.AddEventList("dev", "3", 7, {span(0, at("05:00"), at("06:00"))});
        // Index 7 has no bar, so either the lookup finds nothing or what it finds reports index 7.
        QVERIFY(!timeline.GetSource("dev", "3") || timeline.GetSource("dev", "3")->getGridIndex() == 7);
        // Detaching clears the bar's binding and its spans but leaves the bar itself in place.
        timeline.DetachSource(1);
        QVERIFY(bar->GetDeviceToken().isEmpty());
        QVERIFY(bar->GetEvents().isEmpty());
    }

    void progressMovesTheMarker()
    {
        PlaybackHistogramContainer timeline;
        QVERIFY(prepare(timeline));
        timeline.SetDate(Day);
        timeline.SetCurrentTime(at("08:00"));
        // The progress of 90500 ms is counted from the play position. It moves only bar 2's
        // marker, to 08:01:30.5, and records that time as the last played position; the other bars
        // and the play position stay at 08:00.
        timeline.UpdatePlaybackPosition(2, 90500);
        QCOMPARE(timeline.GetLastPlayedPosition(), at("08:00").addMSecs(90500));
        QCOMPARE(timeline.GetSource(2)->GetCurrentTime(), at("08:00").addMSecs(90500));
        QCOMPARE(timeline.GetSource(1)->GetCurrentTime(), at("08:00"));
        QCOMPARE(timeline.GetPlayPosition(), at("08:00"));
        timeline.UpdatePlaybackPosition(9, 1000); // no such bar: logged, nothing moves
        QCOMPARE(timeline.GetLastPlayedPosition(), at("08:00").addMSecs(90500));
    }

    void barDuplicates_data()
    {
        // The second span always starts at 01:00 like the first; its end is 01:00 plus
        // (secondEndHour - 1) hours, so 2 means 02:00 and 3 means 03:00.
        QTest::addColumn<int>("secondType");
        QTest::addColumn<QString>("secondFile");
        QTest::addColumn<int>("secondEndHour");
        QTest::addColumn<int>("spans");

        // The same kind and times count as one span whatever the file; a different kind or a
        // different end keeps both.
        QTest::newRow("same span") << 0 << "a" << 2 << 1;
        QTest::newRow("same span, other file") << 0 << "b" << 2 << 1;
        QTest::newRow("same times, other kind") << 4 << "a" << 2 << 2;
        QTest::newRow("other end") << 0 << "a" << 3 << 2;
    }

    void barDuplicates()
    {
        QFETCH(int, secondType);
        QFETCH(QString, secondFile);
        QFETCH(int, secondEndHour);
        QFETCH(int, spans);
        HistogramBar bar;
        bar.resize(BarsWidth, 8);
        // 86400 s across 960 px is 90 s a pixel.
        bar.SetTimeSpan(at("00:00"), at("00:00").addSecs(86400));
        bar.AddEvent(0, "a", at("01:00"), at("02:00"));
        bar.AddEvent(secondType, secondFile, at("01:00"), at("01:00").addSecs(3600 * (secondEndHour - 1)));
        QCOMPARE(bar.GetEvents().size(), spans);
        // After ClearEvents, the same span can be added again and counts as one, so cleared spans
        // leave no duplicate record behind.
        bar.ClearEvents();
        bar.AddEvent(0, "a", at("01:00"), at("02:00"));
        QCOMPARE(bar.GetEvents().size(), 1);
    }

    // The coloured kinds are painted over the default colour; other kinds
    // keep it; the marker is painted last.
    void barColours()
    {
        HistogramBar bar;
        bar.resize(BarsWidth, 8);
        bar.SetTimeSpan(at("00:00"), at("00:00").addSecs(86400)); // 90 s a pixel
        const struct { int type; const char* colour; } kinds[] = {
            {0, "span_default"}, {1, "span_default"}, {4, "span_motion"}, {5, "span_alarm"}, {7, "span_type7"}, {8, "span_default"}};
        // Each kind gets its own 2-hour slot, starting at 01:00, 03:00, 05:00 and so on. A
        // default-kind span is laid under each so that the uncoloured kinds show the default
        // colour.
        int hour = 1;
        for (const auto& kind : kinds) {
            bar.AddEvent(0, "", at("00:00").addSecs(3600 * hour), at("00:00").addSecs(3600 * (hour + 1)));
            bar.AddEvent(kind.type, "", at("00:00").addSecs(3600 * hour), at("00:00").addSecs(3600 * (hour + 1)));
            hour += 2;
        }
        bar.SetCurrentTime(at("20:00"));
        const QImage image = bar.grab().toImage();
        hour = 1;
        for (const auto& kind : kinds) {
            // Samples the middle of each slot's first hour; for example, hour 1 gives (3600 +
            // 1800) / 90 = 60 px. The y of 4 is mid-height in the 8 px bar.
            const int x = int((3600 * hour + 1800) / 90);
            QCOMPARE(QColor(image.pixel(x, 4)), YVN::StyleColor(kind.colour));
            hour += 2;
        }
        // 20:00 is 72000 / 90 = 800 px, so the marker painted last covers the spans there.
        QCOMPARE(QColor(image.pixel(20 * 40, 4)), YVN::StyleColor("teriary_backgrounds"));
        // The last slot ends at 13:00, so 22:00, at 880 px, has no span.
        QVERIFY(QColor(image.pixel(22 * 40, 4)) != YVN::StyleColor("span_default")); // no span there
    }
};

// QTEST_MAIN supplies main(), creates the application object the widgets need and runs every test
// slot of TestTimeline.
QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
