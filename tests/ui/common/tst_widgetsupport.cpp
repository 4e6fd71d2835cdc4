// The look that start-up gives the application: the style properties that
// the widgets read by name, the application font and the style sheet.

#include "ui/common/widgetsupport.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QScreen>
#include <QtTest>

class TestWidgetSupport : public QObject
{
    Q_OBJECT

private slots:
    // SetupStylesheet stores sizes, colours and a font as named properties on the application
    // object, and sets the application font and style sheet.
    void styleProperties()
    {
        auto* app = qobject_cast<QApplication*>(qApp);
        YVN::SetupStylesheet(app);
        // 1920x1080 is the fallback when there is no primary screen.
        QSize screen(1920, 1080);
        if (QGuiApplication::primaryScreen())
            screen = QGuiApplication::primaryScreen()->geometry().size();
        // The sizes keep the screen's height-to-width ratio. At 1920x1080, r = 0.5625, so the main
        // window is 1440x810 and the thin container 360x202, since 202.5 is truncated.
        const double r = double(screen.height()) / screen.width();
        QCOMPARE(app->property("mainwindow_size").toSize(), QSize(1440, int(1440 * r)));
        QCOMPARE(app->property("devicecontainer_size_thin").toSize(), QSize(360, int(360 * r)));
        QCOMPARE(app->property("devicewidget_size").toSize(), QSize(100, 80));
        QCOMPARE(app->property("color_primary").value<QColor>(), QColor(58, 73, 91));
        QCOMPARE(app->property("unselected_onPrimary").value<QColor>(), QColor(121, 126, 134));
        QCOMPARE(app->property("main_font").value<QFont>().pixelSize(), 14);
        QCOMPARE(QApplication::font().pixelSize(), 14);

        // Matched character for character, so any change to spacing or units in the sheet breaks
        // these checks.
        const QString sheet = app->styleSheet();
        QVERIFY(sheet.startsWith("LiveViewPage QPushButton:checked { color: rgb(58, 73, 91); }"));
        QVERIFY(sheet.contains(" RadioSelectWidget QGroupBox { border-radius: 10px; }"));
        QVERIFY(sheet.contains("QLabel#device_label_name  { font-size: 16px; }"));
        QVERIFY(sheet.contains("QMenuBar#toolbar_menu_gridlayout { font-size: 12; }"));
        QVERIFY(sheet.endsWith("PlaybackHistogramContainer QPushButton:hover { border: 1px solid rgb(243, 243, 243); }"));
    }
};

QTEST_MAIN(TestWidgetSupport)
#include "tst_widgetsupport.moc"
