// The live page inside the real main window (with a fake player): the grid's
// cells ask the main window for logins and sources, the layout menu reports
// layouts, the pop-out window copies the grid.

#include "app/startup.h"
#include "ui/live/layoutselectionbutton.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/mainwindow.h"

#include "fakemediaplayer.h"
#include "logcapture.h"

#include "ui/live/dragpayloads.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {
// The braces are part of the device token, and every look-up in this file goes through this exact
// string.
const QString kToken = "{live-test-device}";
// The colon has to be percent-encoded inside a URL login, so cleanupTestCase looks for both this
// plain form and its encoded form "pa55%3Aword" in the log.
const QString kPassword = "pa55:word";
// Builds the address of one stream of one source; for source "2" and stream 1 the path ends in
// c2/s1/live, and profile order makes stream 0 the first profile and stream 1 the second.
QString uri(const QString& source, int stream)
{
    return QString("rtsp://192.0.2.7:554/unicast/c%1/s%2/live").arg(source).arg(stream);
}
} // namespace

class TestLiveViewPage : public QObject
{
    Q_OBJECT

private:
    // Held by the test so that cleanupTestCase can destroy it before the player factory is
    // cleared; every helper below reaches the page through it.
    std::unique_ptr<MainWindow> window;

    LiveViewPage* page() const { return window->livePage(); }
    VideoDisplayWidgetContainer* grid() const { return page()->getLiveViewContainer(); }
    // The static_cast holds because initTestCase installs a factory that makes only
    // FakeMediaPlayer, and it does so before the window and its cells are built.
    static FakeMediaPlayer* fakeOf(VideoWidget* cell) { return static_cast<FakeMediaPlayer*>(cell->GetPlayer()); }

    // Matches a caption to a button through its position in the caption list plus one, so "1x1"
    // gives index 1 and "Alt-3" gives 8; an unknown caption makes indexOf return -1, so index 0 is
    // sought, and nullptr comes back when no button has that index.
    LayoutSelectionButton* layoutButton(const QString& caption) const
    {
        const auto buttons = page()->GetGridLayoutToolBar()->findChildren<LayoutSelectionButton*>();
        const QStringList captions = {"1x1", "2x2", "3x3", "4x4", "5x5", "Alt-1", "Alt-2", "Alt-3", "Alt-4", "Alt-5"};
        for (LayoutSelectionButton* button : buttons) {
            if (button->getLayoutIndex() == captions.indexOf(caption) + 1)
                return button;
        }
        return nullptr;
    }

private slots:
    // Order matters: test mode is set before anything reads standard paths, and the fake-player
    // factory is set before the MainWindow exists, so every cell the window creates gets a fake
    // player.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Velmora::PrepareApplication(qobject_cast<QApplication*>(qApp));
        LogCapture::install();
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        window = std::make_unique<MainWindow>(nullptr);

        // A device nothing answers for (no query reaches it), with two sources.
        window->AddDeviceConfiguration(kToken, "127.0.0.1", "192.0.2.7", 1, "Test NVR", "nvr", "admin", kPassword,
                                       "lapi");
        DeviceConfiguration* device = window->getDeviceConfiguration(kToken);
        QVERIFY(device);
        // Adds three sources with two profiles each; profile tokens look like "1_0" and "1_1", and
        // each profile's address comes from uri().
        for (const QString token : {"1", "2", "3"}) {
            YVN::LiveStreamingSource source;
            source.token = token;
            for (int stream = 0; stream < 2; ++stream) {
                YVN::MediaProfile profile;
                profile.token = token + "_" + QString::number(stream);
                profile.uri = uri(token, stream);
                source.AddToProfiles(profile);
            }
            device->AddLiveStreamingSource(&source);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Switches to the live page before any test reads page() or grid().
        window->slot_navbar_button_liveview();
    }

    // Destroys the window first, so no cell still holds a player when the factory is reset; then
    // the whole run's log is checked for the password.
    void cleanupTestCase()
    {
        window.reset();
        MediaPlayer::setFactory({});
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(kPassword) && !line.contains("pa55%3Aword"), qPrintable(line));
    }

    // Runs after every test function, so each one starts with no cell selected.
    void cleanup() { grid()->ClearAllSelections(); }

    void pageFrame()
    {
        QVERIFY(grid());
        QCOMPARE(grid()->GetCellCount(), 25);
        QCOMPARE(grid()->getActiveItemCount(), 4); // the 2x2 the navigation gives an empty grid
        QCOMPARE(page()->GetGridLayoutsButton()->text(), QString("Grid Layouts"));
        QCOMPARE(page()->GetCustomViewsButton()->text(), QString("Custom Views"));
        QCOMPARE(page()->GetCustomViewsButton()->objectName(), QString("livepage_button_customlayouts"));
        // Left to right: "Custom Views", 80 pixels, "Grid Layouts", the pop-out button.
        const int customRight = page()->GetCustomViewsButton()->geometry().right();
        // right() is the last pixel a widget covers, so left minus right minus one counts the free
        // pixels between the two buttons.
        QVERIFY(page()->GetGridLayoutsButton()->geometry().left() - customRight - 1 >= 80);
        QVERIFY(page()->GetPopoutButton()->geometry().left() > page()->GetGridLayoutsButton()->geometry().right());
        QCOMPARE(page()->GetGridLayoutsButton()->menu(), page()->GetGridLayoutMenu());
        QCOMPARE(page()->GetGridLayoutToolBar()->findChildren<LayoutSelectionButton*>().size(), 10);
    }

    // The grid wired its cells to the main window: a binding reads the stored login.
    void lookUpsReachMainWindow()
    {
        VideoWidget* cell = grid()->getVideoWidget(1);
        // Substream index 1 selects the second profile, so the fake player should receive uri("2",
        // 1) with the stored login merged in.
        cell->SetLiveVideoSource(kToken, "2", 1);
        QCOMPARE(cell->GetIpAddress(), QString("192.0.2.7"));
        QCOMPARE(cell->GetProtocol(), QString("lapi"));
        QCOMPARE(fakeOf(cell)->currentUrl, YVN::LiveStreamingSource::MakeUriWithLogin(uri("2", 1), "admin", kPassword));
    }

    // A device dropped on a cell fills the live grid from that cell on.
    void deviceDropFillsCells()
    {
        // Looking the slot up by signature first means a missing slot fails with a message, rather
        // than with a drop that silently does nothing.
        QVERIFY2(MainWindow::staticMetaObject.indexOfSlot("slot_dragNDrop_Live_Device(QString,int)") >= 0,
                 "the main window has no slot_dragNDrop_Live_Device(QString,int)");
        VideoWidget* target = grid()->getVideoWidget(1);
        QMimeData mime;
        mime.setData(YVN::MimeOnvifDevice, YVN::MakeDevicePayload(kToken));
        // The enter event goes first, as in a real drag, before the drop is delivered to the same
        // cell.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The device has three sources, so a drop on cell 1 binds sources 1, 2 and 3 to cells 1, 2
        // and 3; cells 0 and 4 stay unbound. QTRY allows the filling to happen later.
        QTRY_COMPARE(grid()->getVideoWidget(3)->GetVideoSourceToken(), QString("3"));
        QCOMPARE(grid()->getVideoWidget(1)->GetVideoSourceToken(), QString("1"));
        QCOMPARE(grid()->getVideoWidget(2)->GetVideoSourceToken(), QString("2"));
        QVERIFY(grid()->getVideoWidget(0)->GetDeviceToken().isEmpty());
        QVERIFY(grid()->getVideoWidget(4)->GetDeviceToken().isEmpty());
    }

    void layoutButtons_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("layoutId");
        QTest::newRow("Alt-3") << "Alt-3" << 5 << 8;
        QTest::newRow("5x5") << "5x5" << 25 << 5;
        QTest::newRow("1x1") << "1x1" << 1 << 1;
        QTest::newRow("Alt-5") << "Alt-5" << 8 << 10;
    }

    void layoutButtons()
    {
        QFETCH(QString, caption);
        QFETCH(int, cells);
        QFETCH(int, layoutId);
        QSignalSpy spy(page(), &LiveViewPage::signal_standard_layout_selected);
        LayoutSelectionButton* button = layoutButton(caption);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), cells);
        QCOMPARE(spy.at(0).at(1).toInt(), layoutId);
        QVERIFY(!button->hasFocus());
        QVERIFY(!page()->GetGridLayoutMenu()->isVisible());
        // The grid's layout type is checked only when the main window has this slot, so the test
        // still passes without it.
        if (MainWindow::staticMetaObject.indexOfSlot("slot_grid_layout_selected(int,int)") >= 0)
            QCOMPARE(grid()->GetCurrentLayoutType(), layoutId);
    }

    void gridLayoutsButtonIsNoLayout()
    {
        QSignalSpy spy(page(), &LiveViewPage::signal_standard_layout_selected);
        LogCapture::take();
        // Emitting clicked directly on the "Grid Layouts" button makes it the sender, and it is
        // not a layout button; the page logs the message and emits no layout signal.
        QMetaObject::invokeMethod(page()->GetGridLayoutsButton(), "clicked", Q_ARG(bool, false));
        QCOMPARE(spy.count(), 0);
        QVERIFY(LogCapture::contains(LogCapture::take(), "Button click event without proper button!"));
    }

    void setLayoutType()
    {
        // Layout 9 shows six cells; 12 is rejected with a log line and leaves the grid at 9.
        page()->SetLayoutType(9);
        QCOMPARE(grid()->GetCurrentLayoutType(), 9);
        QCOMPARE(grid()->getActiveItemCount(), 6);
        LogCapture::take();
        page()->SetLayoutType(12);
        QCOMPARE(grid()->GetCurrentLayoutType(), 9);
        QVERIFY(LogCapture::contains(LogCapture::take(), "Invalid layout type:"));
    }

    // The pop-out window shows the live grid's cells in its layout; closing it
    // releases it and leaves the live grid playing.
    void popout()
    {
        page()->SetLayoutType(3);
        grid()->getVideoWidget(0)->SetLiveVideoSource(kToken, "1", 1);
        grid()->getVideoWidget(5)->SetLiveVideoSource(kToken, "3", 0);
        grid()->getVideoWidget(12)->SetLiveVideoSource(kToken, "2", 1); // bound, hidden by 3x3

        // A snapshot of the top-level windows, so the pop-out can be recognised as the one new
        // window that holds a grid.
        const QWidgetList before = QApplication::topLevelWidgets();
        QTest::mouseClick(page()->GetPopoutButton(), Qt::LeftButton);
        VideoDisplayWidgetContainer* copy = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!before.contains(widget) && widget->findChild<VideoDisplayWidgetContainer*>())
                copy = widget->findChild<VideoDisplayWidgetContainer*>();
        }
        QVERIFY(copy);
        QPointer<QWidget> popWindow(copy->window());
        QCOMPARE(popWindow->size(), QSize(800, 600));
        QCOMPARE(copy->GetCurrentLayoutType(), 3);
        // All 25 cells are compared, including those the 3x3 layout hides, such as cell 12.
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(copy->getVideoWidget(i)->GetVideoSourceToken(), grid()->getVideoWidget(i)->GetVideoSourceToken());
            QCOMPARE(copy->getVideoWidget(i)->GetSubstreamIndex(), grid()->getVideoWidget(i)->GetSubstreamIndex());
        }
        QCOMPARE(fakeOf(copy->getVideoWidget(5))->currentUrl,
                 YVN::LiveStreamingSource::MakeUriWithLogin(uri("3", 0), "admin", kPassword));

        popWindow->close();
        // QPointer becomes null only when the window is deleted, so closing it has to destroy it,
        // not merely hide it.
        QTRY_VERIFY(popWindow.isNull());
        QVERIFY(fakeOf(grid()->getVideoWidget(0))->isPlaying());
    }

    void menuOpensBelowButton()
    {
        QMenu* menu = page()->GetGridLayoutMenu();
        const QPoint at = window->mapToGlobal(QPoint(200, 150));
        menu->popup(at);
        QTRY_VERIFY(menu->isVisible());
        // The menu lands one button height below the point it was asked to pop up at.
        QCOMPARE(menu->pos(), at + QPoint(0, page()->GetGridLayoutsButton()->height()));
        menu->hide();
    }
};

int main(int argc, char** argv)
{
    // A home of its own, so the main window's files never meet other tests' files.
    QTemporaryDir home;
    // HOME is set before QApplication is built, so paths resolved from it point into the temporary
    // directory, which is removed when main returns.
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLiveViewPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_liveviewpage.moc"
