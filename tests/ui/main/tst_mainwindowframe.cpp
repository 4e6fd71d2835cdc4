/*
 * Checks the main window's frame as a user first meets it: the docked device tree, the three pages
 * in their stack, the navigation buttons, the live and playback grids and the help text. Each test
 * gets a new window from init, shown and exposed before the test runs, and cleanup destroys it. No
 * page choice, grid or dock state therefore carries from one test to the next. The navigation rows
 * replay clicks by button text, then check the page index, which one button is checked and whether
 * the dock is visible.
 */
#include "app/startup.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/playbackwhenpage.h"

#include <QApplication>
#include <QScreen>
#include <QDockWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QtTest>

#include <memory>

class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private:
    // Owned here so that cleanup can destroy each test's window before init builds the next one.
    std::unique_ptr<MainWindow> window;

private slots:
    void initTestCase()
    {
        // Set before PrepareApplication, so any standard path it resolves points at Qt's test
        // locations rather than the user's own.
        QStandardPaths::setTestModeEnabled(true);
        Velmora::PrepareApplication(qobject_cast<QApplication*>(qApp));
    }

    void init()
    {
        window = std::make_unique<MainWindow>(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void frame()
    {
        // The static accessor must name the window built in init for this test.
        QCOMPARE(MainWindow::getMainWindow(), window.get());
        QCOMPARE(window->dock()->windowTitle(), QString("Configured Devices"));
        QCOMPARE(window->dock()->widget(), static_cast<QWidget*>(window->deviceTree()));
        QCOMPARE(window->dockWidgetArea(window->dock()), Qt::LeftDockWidgetArea);
        // The dock offers no close button, so the user cannot close the device tree away.
        QVERIFY(!(window->dock()->features() & QDockWidget::DockWidgetClosable));

        // The playback page, not seen at start, follows from the event loop.
        QStackedWidget* stack = window->pages();
        // QTRY polls the event loop until the count reaches 3, failing after its default timeout.
        QTRY_COMPARE(stack->count(), 3);
        // Each class name is a C string, which QCOMPARE compares by content.
        QCOMPARE(stack->widget(0)->metaObject()->className(), "DeviceConfigurationPage");
        QCOMPARE(stack->widget(1)->metaObject()->className(), "LiveViewPage");
        QCOMPARE(stack->widget(2)->metaObject()->className(), "PlaybackWhenPage");
        QCOMPARE(window->getCurrentPageIndex(), 0);

        QCOMPARE(window->devicesButton()->text(), QString("Devices"));
        QCOMPARE(window->liveViewButton()->text(), QString("Live View"));
        QCOMPARE(window->playbackButton()->text(), QString("Playback"));
        QCOMPARE(window->helpButton()->text(), QString("Get Help"));
        QVERIFY(!window->helpButton()->isCheckable());
        // Page 0 shows at start, yet its button is unchecked: it becomes checked only after a
        // click, as the navigation rows show.
        QVERIFY(!window->devicesButton()->isChecked());

        // The window fits on the screen it starts on.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QVERIFY(window->width() <= screen->availableGeometry().width());
            QVERIFY(window->height() <= screen->availableGeometry().height());
        }
    }

    // Each row: the button clicked, the page then shown, the buttons then checked,
    // and whether the docked device tree is visible.
    void navigation_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("dockVisible");
        QTest::newRow("devices") << QStringList{"Devices"} << 0 << "Devices" << true;
        // A second click on Devices leaves it checked rather than toggling it off.
        QTest::newRow("devices twice") << QStringList{"Devices", "Devices"} << 0 << "Devices" << true;
        QTest::newRow("live") << QStringList{"Live View"} << 1 << "Live View" << true;
        QTest::newRow("playback hides the dock") << QStringList{"Playback"} << 2 << "Playback" << false;
        QTest::newRow("back to live shows it") << QStringList{"Playback", "Live View"} << 1 << "Live View" << true;
        QTest::newRow("back to devices") << QStringList{"Playback", "Devices"} << 0 << "Devices" << true;
    }

    void navigation()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, page);
        QFETCH(QString, checked);
        QFETCH(bool, dockVisible);
        const QList<QPushButton*> buttons = {window->devicesButton(), window->liveViewButton(),
                                             window->playbackButton()};
        // Clicks are matched by button text, and a text that names no button clicks nothing.
        for (const QString& text : clicks) {
            for (QPushButton* b : buttons) {
                if (b->text() == text)
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        }
        QCOMPARE(window->getCurrentPageIndex(), page);
        for (QPushButton* b : buttons)
            QCOMPARE(b->isChecked(), b->text() == checked);
        QCOMPARE(window->dock()->isVisible(), dockVisible);
    }

    void gridsGetTwoByTwoOnFirstShow()
    {
        VideoDisplayWidgetContainer* live = window->livePage()->getLiveViewContainer();
        VideoDisplayWidgetContainer* playback = window->playbackWhenPage()->getVideoWidgetContainer();
        // A grid has no cells until its page is first shown. Showing it fills a 2 by 2 grid of 4
        // cells, and the other page's grid stays at 0.
        QCOMPARE(live->getActiveItemCount(), 0);
        QTest::mouseClick(window->liveViewButton(), Qt::LeftButton);
        QCOMPARE(live->getActiveItemCount(), 4);
        QCOMPARE(playback->getActiveItemCount(), 0);
        QTest::mouseClick(window->playbackButton(), Qt::LeftButton);
        QCOMPARE(playback->getActiveItemCount(), 4);
    }

    void floatingDockStaysAsItIs()
    {
        window->dock()->setFloating(true);
        window->dock()->show();
        QTest::mouseClick(window->playbackButton(), Qt::LeftButton);
        // A floating dock stays visible after Playback, whereas a docked one is hidden, as the
        // "playback hides the dock" row shows.
        QVERIFY(window->dock()->isVisible());
    }

    void helpText()
    {
        const QString text = MainWindow::HelpText();
        QVERIFY(text.startsWith("Velmora CMS Version: 0.4.0 (BETA)\n\n"));
        // Blank lines split the text into three groups: the version line, a group holding the
        // support hours, and a last group that must not be empty.
        const QStringList groups = text.split("\n\n");
        QCOMPARE(groups.size(), 3);
        QVERIFY(groups[1].contains("Monday - Friday (EST)."));
        QVERIFY(!groups[2].isEmpty());
    }
};

QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
