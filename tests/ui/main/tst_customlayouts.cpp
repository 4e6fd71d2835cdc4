#include "app/startup.h"
#include "core/customlayoutsfile.h"
#include "core/utilities.h"
#include "media/mediaplayer.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/mainwindow.h"

#include "fakemediaplayer.h"
#include "scripteduser.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

YVN::LayoutCell cell(const QString& device, const QString& source, int gridIndex, int stream = 0)
{
    YVN::LayoutCell c;
    c.deviceId = device;
    c.videoSourceId = source;
    c.gridIndex = gridIndex;
    c.mediaProfileIndex = stream;
    return c;
}

YVN::CustomLayout layout(const QString& name, int id, QVector<YVN::LayoutCell> cells)
{
    YVN::CustomLayout l;
    l.description = name;
    l.layoutId = id;
    l.cells = cells;
    return l;
}

const QString Device = "{c0570000-0000-0000-0000-000000000001}";

} // namespace

class TestCustomLayouts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;
    std::unique_ptr<MainWindow> window;

    static QString layoutsFile() { return YVN::GetLocalConfigPath() + "/custom_layouts.xml"; }

    QVector<YVN::CustomLayout> storedLayouts()
    {
        QVector<YVN::CustomLayout> layouts;
        YVN::LoadCustomLayouts("custom_layouts.xml", layouts);
        return layouts;
    }

    // A device with four sources of two profiles each; nothing answers on its port.
    void addDeviceWithSources()
    {
        window->AddDeviceConfiguration(Device, "127.0.0.1", "127.0.0.1", 1, "Yard", "", "admin", "secret", "lapi");
        for (int c = 1; c <= 4; ++c) {
            YVN::LiveStreamingSource source;
            source.token = QString::number(c);
            for (int s = 0; s < 2; ++s) {
                YVN::MediaProfile profile;
                profile.token = QString::number(s);
                profile.videoSourceToken = source.token;
                profile.uri = QString("rtsp://127.0.0.1/unicast/c%1/s%2/").arg(c).arg(s);
                source.AddToProfiles(profile);
            }
            window->getDeviceConfiguration(Device)->AddLiveStreamingSource(&source);
        }
    }

    VideoDisplayWidgetContainer* grid() { return window->livePage()->getLiveViewContainer(); }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        Velmora::PrepareApplication(qobject_cast<QApplication*>(qApp));
    }

    void init()
    {
        QFile::remove(layoutsFile());
        QFile::remove(YVN::GetLocalConfigPath() + "/device_configuration.xml");
        user = ScriptedUser();
        UserInteraction::setDefaults(user.interaction());
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        window = std::make_unique<MainWindow>(nullptr);
    }

    void cleanup()
    {
        window.reset();
        MediaPlayer::setFactory({});
    }

    void storedLayoutsReachThePageAtStart()
    {
        window.reset();
        QVector<YVN::CustomLayout> layouts{layout("Yard", 2, {cell(Device, "1", 0)}), layout("Hall", 6, {})};
        QVERIFY(YVN::SaveCustomLayouts("custom_layouts.xml", layouts));
        window = std::make_unique<MainWindow>(nullptr);
        QCOMPARE(window->getCustomLayouts(), layouts);
        QCOMPARE(window->livePage()->GetCustomLayouts(), layouts);
    }

    void addAndOverwrite_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<int>("expectedId");
        QTest::newRow("yes replaces") << int(QMessageBox::Yes) << "YARD" << 5;
        QTest::newRow("no keeps") << int(QMessageBox::No) << "Yard" << 2;
    }

    void addAndOverwrite()
    {
        QFETCH(int, answer);
        QFETCH(QString, expectedName);
        QFETCH(int, expectedId);

        emit window->livePage()->signal_add_custom_layout(layout("Yard", 2, {cell(Device, "1", 0)}));
        QVERIFY(user.questions.isEmpty());
        QCOMPARE(storedLayouts().size(), 1);
        QCOMPARE(window->livePage()->GetCustomLayouts().size(), 1);

        user.answer = QMessageBox::StandardButton(answer);
        emit window->livePage()->signal_add_custom_layout(layout("YARD", 5, {cell(Device, "2", 3)}));
        QCOMPARE(user.questions.size(), 1);
        QVERIFY(user.questions[0].startsWith("Warning|A custom layout named 'YARD' already exists."));

        const QVector<YVN::CustomLayout> stored = storedLayouts();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].description, expectedName);
        QCOMPARE(stored[0].layoutId, expectedId);
        QCOMPARE(window->livePage()->GetCustomLayouts(), stored);
    }

    void removeOnlyTheFirstEqualLayout()
    {
        const YVN::CustomLayout twin = layout("Twin", 1, {cell(Device, "1", 0)});
        emit window->livePage()->signal_add_custom_layout(twin);
        window->slot_add_custom_layout(layout("Other", 2, {}));
        // A second equal layout can only come from the file; put it there.
        QVector<YVN::CustomLayout> layouts = storedLayouts();
        layouts.append(twin);
        QVERIFY(YVN::SaveCustomLayouts("custom_layouts.xml", layouts));
        window.reset();
        window = std::make_unique<MainWindow>(nullptr);
        QCOMPARE(window->getCustomLayouts().size(), 3);

        QSignalSpy removed(window.get(), &MainWindow::signal_custom_layout_removed);
        emit window->livePage()->signal_remove_custom_layout(twin);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(storedLayouts().size(), 2);
        QCOMPARE(storedLayouts()[0].description, QString("Other"));
        QCOMPARE(storedLayouts()[1], twin);

        // Nothing equal: the file is still written.
        QFile::remove(layoutsFile());
        emit window->livePage()->signal_remove_custom_layout(layout("Missing", 1, {}));
        QVERIFY(QFile::exists(layoutsFile()));
        QCOMPARE(removed.count(), 2);
    }

    // Cells naming a missing cell, device or source are skipped; the others
    // start with the sub stream whatever the stored stream index, and the grid
    // takes the stored layout id.
    void chooseLayout()
    {
        addDeviceWithSources();
        const YVN::CustomLayout chosen = layout(
            "Mixed", 7,
            {cell(Device, "1", 0, 0), cell("{removed-device}", "1", 1), cell(Device, "9", 2), cell(Device, "3", 3, 1),
             cell(Device, "2", 25), cell(Device, "2", -1)});
        emit window->livePage()->signal_custom_layout_selected(chosen);

        QCOMPARE(grid()->GetCurrentLayoutType(), 7);
        QCOMPARE(grid()->getVideoWidget(0)->GetVideoSourceToken(), QString("1"));
        QCOMPARE(grid()->getVideoWidget(0)->GetSubstreamIndex(), 1);
        QVERIFY(grid()->getVideoWidget(1)->GetDeviceToken().isEmpty());
        QVERIFY(grid()->getVideoWidget(2)->GetDeviceToken().isEmpty());
        QCOMPARE(grid()->getVideoWidget(3)->GetVideoSourceToken(), QString("3"));
        auto* player = static_cast<FakeMediaPlayer*>(grid()->getVideoWidget(3)->GetPlayer());
        QCOMPARE(player->currentUrl,
                 YVN::LiveStreamingSource::MakeUriWithLogin("rtsp://127.0.0.1/unicast/c3/s1/", "admin", "secret"));

        // An unknown layout id leaves the grid as it is.
        emit window->livePage()->signal_custom_layout_selected(layout("Bad", 42, {}));
        QCOMPARE(grid()->GetCurrentLayoutType(), 7);
    }

    void standardLayouts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("expected");
        for (int id = 1; id <= 10; ++id)
            QTest::newRow(qPrintable(QString("id %1").arg(id))) << id << id;
        QTest::newRow("zero ignored") << 0 << 3;
        QTest::newRow("eleven ignored") << 11 << 3;
        QTest::newRow("negative ignored") << -4 << 3;
    }

    void standardLayouts()
    {
        QFETCH(int, id);
        QFETCH(int, expected);
        window->slot_grid_layout_selected(9, 3);
        emit window->livePage()->signal_standard_layout_selected(1, id);
        QCOMPARE(grid()->GetCurrentLayoutType(), expected);
    }
};

QTEST_MAIN(TestCustomLayouts)
#include "tst_customlayouts.moc"
