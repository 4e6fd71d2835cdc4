// bench_customviews: opens the live page's "Custom Views" menu with many
// stored layouts, again and again, as the user does (a click on the button,
// the menu closed without a choice), and reports how long each opening took
// until the menu was on the screen and painted, and whether objects pile up.
//
//   build/bench/customviews/bench_customviews [--layouts 100] [--openings 100]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (run
// it under xvfb-run with QT_QPA_PLATFORM=xcb for a real X server).

#include "bench/common/benchsupport.h"
#include "core/records.h"
#include "ui/common/widgetsupport.h"
#include "ui/live/liveviewpage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace {

QString summary(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return QString("min %1 / median %2 / max %3 ms")
        .arg(values.first(), 0, 'f', 1)
        .arg(values.at(values.size() / 2), 0, 'f', 1)
        .arg(values.last(), 0, 'f', 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"layouts", "Stored custom layouts.", "n", "100"});
    parser.addOption({"openings", "Openings of the menu.", "n", "100"});
    parser.process(app);
    qInstallMessageHandler(Bench::quietHandler);
    // The offscreen platform's notes on what it cannot do (raise, grabs) are noise here.
    QLoggingCategory::setFilterRules("qt.qpa.*=false");
    YVN::SetupStylesheet(&app);

    QVector<YVN::CustomLayout> layouts;
    for (int i = 0; i < parser.value("layouts").toInt(); ++i) {
        YVN::CustomLayout layout;
        layout.description = QString("Layout %1 - yard, gate and hall").arg(i + 1, 3, 10, QChar('0'));
        layout.layoutId = i % 10 + 1;
        for (int c = 0; c < 4; ++c) {
            YVN::LayoutCell cell;
            cell.deviceId = "{device}";
            cell.videoSourceId = QString::number(c + 1);
            cell.gridIndex = c;
            layout.cells << cell;
        }
        layouts << layout;
    }

    LiveViewPage page(nullptr);
    page.resize(1440, 810);
    page.show();
    page.SetCustomLayouts(layouts);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();

    auto objects = [&page] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.findChildren<QObject*>().size() + QApplication::allWidgets().size();
    };

    const int openings = parser.value("openings").toInt();
    QList<double> shown;
    QList<double> painted;
    QList<double> repainted;
    printf("%d stored layouts, %d openings (%s)\n", layouts.size(), openings, qPrintable(QGuiApplication::platformName()));
    printf("  %8s %8s %8s\n", "opening", "objects", "RSS MiB");
    printf("  %8s %8d %8.1f\n", "before", objects(), Bench::memoryMiB("VmRSS:"));
    for (int i = 1; i <= openings; ++i) {
        QElapsedTimer clock;
        clock.start();
        page.GetCustomViewsButton()->click();
        QMenu* menu = page.GetCustomViewsMenu();
        if (!menu || !menu->isVisible()) {
            fprintf(stderr, "opening %d: no menu\n", i);
            return 1;
        }
        shown << clock.nsecsElapsed() / 1e6;
        // Laid out and painted: the events the opening posted (the window's
        // exposure, its paint and the flush to the screen) are done.
        QCoreApplication::processEvents();
        painted << clock.nsecsElapsed() / 1e6;
        menu->repaint();
        repainted << clock.nsecsElapsed() / 1e6;
        if (menu->actions().size() != layouts.size() + 2) {
            fprintf(stderr, "opening %d: %d entries\n", i, menu->actions().size());
            return 1;
        }
        if (i == 1)
            printf("  the menu: %d x %d at %d, %d\n", menu->width(), menu->height(), menu->x(), menu->y());
        menu->close();
        QCoreApplication::processEvents();
        if (i == 1 || i == 10 || i == 50 || i % 100 == 0 || i == openings)
            printf("  %8d %8d %8.1f\n", i, objects(), Bench::memoryMiB("VmRSS:"));
    }
    printf("click -> menu shown:           %s\n", qPrintable(summary(shown)));
    printf("click -> menu shown and painted: %s\n", qPrintable(summary(painted)));
    printf("  and painted once more:         %s\n", qPrintable(summary(repainted)));
    return 0;
}
