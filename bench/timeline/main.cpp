// bench_timeline: the playback timeline and the playback cells.
//
//   bench_timeline paint  [--spans 1000] [--rounds 50]
//   bench_timeline play   [--rounds 10]    (needs the RTSP server on port 554)
//
// paint: a timeline of 1400 x 80 pixels with four bars of `spans` recorded
// spans each, shown on the platform of the run. It measures
//   - a zoom step: slot_zoom_in()/slot_zoom_out() through the whole sequence
//     (whole day, 12 h, 4 h, 2 h, 1 h and back), each followed by the
//     repaint it asked for, done at once;
//   - a hover: a hover move over the bars and the repaint it asked for;
//   - a marker update: a cell's progress moving its bar's marker by a
//     second; the area that was repainted.
// play: a playback page whose four cells play recordings of a "recorder" at
// 127.0.0.1 (ISAPI addresses, so RTSP's port 554) with a login; from the
// Play click, and from a seek while playing, until every cell reported its
// first picture. For comparison, the same with the cells' own 3000 ms timer
// starting the streams (what Play did before).
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "../common/benchsupport.h"
#include "app/startup.h"
#include "media/mediaplayer.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackhistogramcontainer.h"
#include "ui/playback/playbackwhenpage.h"

namespace {

const QDate Day(2019, 6, 1);

struct Stats
{
    QVector<double> values;
    void add(double v) { values.append(v); }
    QString text() const
    {
        if (values.isEmpty())
            return "n=0";
        QVector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        return QString("n=%1 median=%2 mean=%3 p95=%4 max=%5")
            .arg(sorted.size())
            .arg(sorted.at(sorted.size() / 2), 0, 'f', 3)
            .arg(sum / sorted.size(), 0, 'f', 3)
            .arg(sorted.at(qMin(sorted.size() - 1, int(sorted.size() * 0.95))), 0, 'f', 3)
            .arg(sorted.last(), 0, 'f', 3);
    }
};

// Collects the areas painted on the watched widgets.
class PaintRecorder : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // In the coordinates of the watched widgets' window.
            auto* widget = static_cast<QWidget*>(watched);
            painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(widget->window(), QPoint()));
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    QRegion painted;
    int paints = 0;
};

// Flushes the repaints asked for so far, as the event loop would.
void flushPaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

int runPaint(int spansPerBar, int rounds)
{
    PlaybackHistogramContainer timeline;
    timeline.resize(1400, 80);
    timeline.show();
    QCoreApplication::processEvents();
    timeline.SetDate(Day);
    const QDateTime dayStart(Day, QTime(0, 0), Qt::LocalTime);
    const int step = 86400 / spansPerBar;
    for (int bar = 0; bar < 4; ++bar) {
        QList<YVN::EventTimeSpan*> spans;
        for (int i = 0; i < spansPerBar; ++i) {
            auto* span = new YVN::EventTimeSpan();
            span->type = (i + bar) % 4 == 0 ? 4 : (i % 7 == 0 ? 5 : 0);
            span->start = dayStart.addSecs(i * step);
            span->end = span->start.addSecs(step * 8 / 10);
            spans << span;
        }
        timeline.AddEventList("recorder", QString::number(bar + 1), bar, spans);
        qDeleteAll(spans);
    }
    timeline.SetCurrentTime(dayStart.addSecs(12 * 3600 + 600));
    QCoreApplication::processEvents();

    Stats zoom;
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < 8; ++s) {
            QElapsedTimer t;
            t.start();
            if (s < 4)
                timeline.slot_zoom_in();
            else
                timeline.slot_zoom_out();
            flushPaints();
            zoom.add(t.nsecsElapsed() / 1e6);
        }
    }

    Stats hover;
    const QRect bars = timeline.GetHistogramRect();
    // The first hover shows the line and the read-out for the first time
    // (style and font set-up): reported apart.
    double firstHoverMs = 0;
    {
        QHoverEvent move(QEvent::HoverMove, QPointF(bars.left() + 2, bars.top() + 3), QPointF(bars.left() + 1, bars.top() + 3));
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(&timeline, &move);
        flushPaints();
        firstHoverMs = t.nsecsElapsed() / 1e6;
    }
    for (int r = 0; r < rounds; ++r) {
        for (int x = bars.left() + 5; x < bars.right(); x += 37) {
            QHoverEvent move(QEvent::HoverMove, QPointF(x, bars.top() + 3), QPointF(x - 1, bars.top() + 3));
            QElapsedTimer t;
            t.start();
            QApplication::sendEvent(&timeline, &move);
            flushPaints();
            hover.add(t.nsecsElapsed() / 1e6);
        }
    }
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(&timeline, &leave);
    flushPaints();

    // A cell's progress: only the marker's old and new strips are repainted.
    PaintRecorder recorder;
    HistogramBar* bar = timeline.GetSource(0);
    bar->installEventFilter(&recorder);
    timeline.installEventFilter(&recorder);
    Stats marker;
    int maxWidth = 0;
    int widgetsPainted = 0;
    for (int i = 1; i <= rounds * 10; ++i) {
        recorder.painted = QRegion();
        recorder.paints = 0;
        QElapsedTimer t;
        t.start();
        timeline.UpdatePlaybackPosition(0, qlonglong(i) * 1000);
        flushPaints();
        marker.add(t.nsecsElapsed() / 1e6);
        maxWidth = qMax(maxWidth, recorder.painted.boundingRect().width());
        widgetsPainted = qMax(widgetsPainted, recorder.paints);
    }

    fprintf(stdout, "spans: bars=4 spans_per_bar=%d bar_width_px=%d\n", spansPerBar, bar->width());
    fprintf(stdout, "zoom step (recompute + repaint) ms: %s\n", qPrintable(zoom.text()));
    fprintf(stdout, "hover (event + repaint) ms: %s; the first one %.3f\n", qPrintable(hover.text()), firstHoverMs);
    fprintf(stdout, "marker update ms: %s; widest repainted area %d px (of %d), paint events per update %d\n",
            qPrintable(marker.text()), maxWidth, bar->width(), widgetsPainted);
    fflush(stdout);
    return 0;
}

// Play and seeks against the RTSP server.
class PlayBench : public QObject
{
public:
    explicit PlayBench(int roundsArg)
        : rounds(roundsArg)
    {
        page.resize(1400, 900);
        page.getVideoWidgetContainer()->slot_setLayout2();
        for (VideoWidget* cell : page.getVideoWidgetContainer()->GetCells()) {
            connect(cell, &VideoWidget::signal_get_login, this,
                    [](QString, QString& user, QString& password, QString& ip, int& port, QString& protocol) {
                        user = "admin";
                        password = "bench";
                        ip = "127.0.0.1";
                        port = 80;
                        protocol = "isapi";
                    },
                    Qt::DirectConnection);
            connect(cell, &VideoWidget::signal_get_video_source, this,
                    [](QString, QString token, YVN::LiveStreamingSource& source) { source.token = token; },
                    Qt::DirectConnection);
            connect(cell->GetPlayer(), &MediaPlayer::started, this, [this] { ++started; });
        }
        page.show();
    }

    int run()
    {
        page.slot_onDateSelected(Day);
        QString ip = "127.0.0.1";
        int port = 80;
        QString protocol = "isapi";
        for (int i = 0; i < 4; ++i) {
            auto* span = new YVN::EventTimeSpan();
            span->start = QDateTime(Day, QTime(8, 0), Qt::LocalTime);
            span->end = span->start.addSecs(3600);
            page.AddEventList("recorder", QString::number(i + 1), -1, {span}, "admin", "bench", ip, port, protocol);
            page.getVideoWidgetContainer()->getVideoWidget(i)->SetPlaybackVideoSource(
                "recorder", QString::number(i + 1), YVN::EventTimeSpan());
            page.slot_event_dropped_in_grid("recorder", QString::number(i + 1), i, YVN::EventTimeSpan());
        }
        PlaybackHistogramContainer* timeline = page.getHistogramContainer();
        Stats play;
        Stats seek;
        Stats timer;
        for (int r = 0; r < rounds; ++r) {
            timeline->SetCurrentTime(QDateTime(Day, QTime(8, r), Qt::LocalTime));
            // Play.
            started = 0;
            QElapsedTimer t;
            t.start();
            timeline->GetPlayForwardButton()->click();
            if (!waitForPictures(10000))
                return 1;
            play.add(t.nsecsElapsed() / 1e6);
            // A seek while playing: every cell restarts from the new time.
            started = 0;
            t.restart();
            page.slot_seek_to_time(9 * 3600 + r * 60);
            if (!waitForPictures(10000))
                return 1;
            seek.add(t.nsecsElapsed() / 1e6);
            timeline->GetPlayForwardButton()->click(); // pause
            emit page.getVideoWidgetContainer()->signal_stop_all();
            QTest_wait(300);
        }
        // The cells' own timer, as the only starter of recordings.
        for (int r = 0; r < qMin(rounds, 4); ++r) {
            started = 0;
            QElapsedTimer t;
            t.start();
            emit page.getVideoWidgetContainer()->signal_startPlayback_all(QDateTime(Day, QTime(10, r), Qt::LocalTime));
            if (!waitForPictures(10000))
                return 1;
            timer.add(t.nsecsElapsed() / 1e6);
            emit page.getVideoWidgetContainer()->signal_stop_all();
            QTest_wait(300);
        }
        fprintf(stdout, "play -> first picture in all 4 cells ms: %s\n", qPrintable(play.text()));
        fprintf(stdout, "seek while playing -> first picture in all 4 cells ms: %s\n", qPrintable(seek.text()));
        fprintf(stdout, "cell timer alone -> first picture in all 4 cells ms: %s\n", qPrintable(timer.text()));
        fflush(stdout);
        return 0;
    }

private:
    bool waitForPictures(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (started < 4) {
            if (t.elapsed() > timeoutMs) {
                fprintf(stdout, "TIMEOUT: %d of 4 cells started\n", started);
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    static void QTest_wait(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    int rounds;
    int started = 0;
    PlaybackWhenPage page;
};

} // namespace

int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("mode", "paint or play");
    parser.addOption({"spans", "Spans per bar.", "n", "1000"});
    parser.addOption({"rounds", "Repetitions.", "n", "20"});
    parser.process(app);
    Velmora::PrepareApplication(&app);
    // Progress lines of every zoom and seek would be most of the run.
    QLoggingCategory::setFilterRules("velmora.*.debug=false\ndefault.debug=false");

    const QString mode = parser.positionalArguments().value(0, "paint");
    const int rounds = qMax(1, parser.value("rounds").toInt());
    if (mode == "play") {
        PlayBench bench(rounds);
        return bench.run();
    }
    return runPaint(qMax(1, parser.value("spans").toInt()), rounds);
}
