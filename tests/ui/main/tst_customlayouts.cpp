/*
 * Tests the main window's custom layouts end to end: storing them in custom_layouts.xml, loading
 * them at start, applying one to the live grid, and the Custom Views menu that adds, applies and
 * deletes them. init removes the layouts and device files and builds a fresh MainWindow, with a
 * ScriptedUser answering every question and name prompt and FakeMediaPlayer in place of real
 * playback; cleanup destroys the window and clears the player factory. Cases that need layouts
 * present at start write the file first and then rebuild the window, because the window takes the
 * file in when it is constructed. What was saved is read back through LoadCustomLayouts and
 * compared with what the live page holds.
 */
#include "app/startup.h"
#include "core/customlayoutsfile.h"
#include "core/utilities.h"
#include "media/mediaplayer.h"
#include "ui/common/drawwidget.h"
#include "ui/live/customlayoutaction.h"
#include "ui/live/getsingletextbox.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/playbackwhenpage.h"

#include "fakemediaplayer.h"
#include "programhome.h"
#include "scripteduser.h"
#include "timerorder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds one grid cell; stream is the media profile index, 0 unless given.
YVN::LayoutCell cell(const QString& device, const QString& source, int gridIndex, int stream = 0)
{
    YVN::LayoutCell c;
    c.deviceId = device;
    c.videoSourceId = source;
    c.gridIndex = gridIndex;
    c.mediaProfileIndex = stream;
    return c;
}

// The id becomes the grid layout type that the live page switches to when this layout is chosen.
YVN::CustomLayout layout(const QString& name, int id, QVector<YVN::LayoutCell> cells)
{
    YVN::CustomLayout l;
    l.description = name;
    l.layoutId = id;
    l.cells = cells;
    return l;
}

// The one device token that every case adds and binds cells to; other tokens stand for devices
// that are not configured.
const QString Device = "{c0570000-0000-0000-0000-000000000001}";

} // namespace

class TestCustomLayouts : public QObject
{
    Q_OBJECT

private:
    // The program home is prepared once in initTestCase and lives as long as the test object.
    QTemporaryDir home;
    ScriptedUser user;
    // Owned here so that init can build a new window and cleanup, or a case, can destroy it before
    // the next one is built.
    std::unique_ptr<MainWindow> window;

    // The same file that storedLayouts reads by its bare name, with its full path for removal and
    // existence checks.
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
            // Sources get the tokens "1" to "4", so a cell naming "9" finds no source.
            source.token = QString::number(c);
            for (int s = 0; s < 2; ++s) {
                YVN::MediaProfile profile;
                profile.token = QString::number(s);
                profile.videoSourceToken = source.token;
                // Each URI encodes its source c and stream s, so a player's URL shows which source
                // and profile a cell chose.
                profile.uri = QString("rtsp://127.0.0.1/unicast/c%1/s%2/").arg(c).arg(s);
                source.AddToProfiles(profile);
            }
            window->getDeviceConfiguration(Device)->AddLiveStreamingSource(&source);
        }
    }

    VideoDisplayWidgetContainer* grid() { return window->livePage()->getLiveViewContainer(); }

    // ---- the "Custom Views" menu, as the user drives it -------------------

    // Clicks "Custom Views"; the menu it opened.
    QMenu* openMenu()
    {
        window->livePage()->GetCustomViewsButton()->click();
        QMenu* menu = window->livePage()->GetCustomViewsMenu();
        // A menu that never gets exposed is treated as no menu.
        if (menu && !QTest::qWaitForWindowExposed(menu))
            return nullptr;
        return menu;
    }

    QList<CustomLayoutAction*> entries(QMenu* menu)
    {
        QList<CustomLayoutAction*> list;
        // Only entries for stored layouts are CustomLayoutAction objects; the add action and the
        // separator are skipped.
        for (QAction* action : menu->actions()) {
            if (auto* entry = qobject_cast<CustomLayoutAction*>(action))
                list << entry;
        }
        return list;
    }

    // A press and release on an entry, where the user would click.
    static void clickEntry(QMenu* menu, QAction* action)
    {
        // The move makes the entry the active one before the press and release land on it.
        const QPoint where = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, where);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, where);
    }

    // Two bound cells in the 2x2 grid, on the screen (a layout stores the
    // cells one sees).
    void fillGrid()
    {
        // The window must be shown and exposed before its grid cells exist on screen.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->slot_navbar_button_liveview();
        addDeviceWithSources();
        // The second argument becomes the grid's layout type, 2 here, which reappears as the id of
        // a layout stored from this grid.
        window->slot_grid_layout_selected(4, 2);
        grid()->getVideoWidget(0)->SetLiveVideoSource(Device, "1", 0);
        // Stream index 1 on cell 3; menuAddsTheGrid expects each cell to be stored with its own
        // stream index.
        grid()->getVideoWidget(3)->SetLiveVideoSource(Device, "2", 1);
    }

    static bool sameImage(const QIcon& icon, const QString& resource)
    {
        const QPixmap expected(resource);
        // Pixels are compared at the resource's own size, and a resource that fails to load never
        // matches.
        return !expected.isNull() && icon.pixmap(expected.size()).toImage() == expected.toImage();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
    }

    void init()
    {
        // Both files are removed so that a case starts with no layouts and no devices left by an
        // earlier one.
        QFile::remove(layoutsFile());
        QFile::remove(YVN::GetLocalConfigPath() + "/device_configuration.xml");
        user = ScriptedUser();
        // Set as the default before the window is built, so every dialog the window makes, the
        // menu's included, goes to the script.
        UserInteraction::setDefaults(user.interaction());
        // Every player the window creates is fake, so no stream is opened; chooseLayout reads the
        // fake's currentUrl.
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
        // The window from init has already started without the file; a new one is built after the
        // file is written.
        window.reset();
        QVector<YVN::CustomLayout> layouts{layout("Yard", 2, {cell(Device, "1", 0)}), layout("Hall", 6, {})};
        QVERIFY(YVN::SaveCustomLayouts("custom_layouts.xml", layouts));
        window = std::make_unique<MainWindow>(nullptr);
        // The window and the live page hold the same list, in file order.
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

        // A new name is stored without any question; the file and the page then hold one layout
        // each.
        emit window->livePage()->signal_add_custom_layout(layout("Yard", 2, {cell(Device, "1", 0)}));
        QVERIFY(user.questions.isEmpty());
        QCOMPARE(storedLayouts().size(), 1);
        QCOMPARE(window->livePage()->GetCustomLayouts().size(), 1);

        user.answer = QMessageBox::StandardButton(answer);
        // 'YARD' differs from 'Yard' only in case and still counts as the same name, so the user
        // is asked.
        emit window->livePage()->signal_add_custom_layout(layout("YARD", 5, {cell(Device, "2", 3)}));
        QCOMPARE(user.questions.size(), 1);
        QVERIFY(user.questions[0].startsWith("Warning|A custom layout named 'YARD' already exists."));

        // Yes replaces the entry with the new name and id, No keeps the old one; either way
        // exactly one layout is stored.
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
        // Calling the slot directly stores the layout just as the page signal does.
        window->slot_add_custom_layout(layout("Other", 2, {}));
        // A second equal layout can only come from the file; put it there.
        QVector<YVN::CustomLayout> layouts = storedLayouts();
        layouts.append(twin);
        QVERIFY(YVN::SaveCustomLayouts("custom_layouts.xml", layouts));
        window.reset();
        // Rebuilt so that the window loads all three layouts, both twins included.
        window = std::make_unique<MainWindow>(nullptr);
        QCOMPARE(window->getCustomLayouts().size(), 3);

        QSignalSpy removed(window.get(), &MainWindow::signal_custom_layout_removed);
        // Only the first equal layout is removed: 'Other' moves to the front and the appended twin
        // stays last.
        emit window->livePage()->signal_remove_custom_layout(twin);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(storedLayouts().size(), 2);
        QCOMPARE(storedLayouts()[0].description, QString("Other"));
        QCOMPARE(storedLayouts()[1], twin);

        // Nothing equal: the file is still written.
        QFile::remove(layoutsFile());
        // Removing a layout that is not there still emits the signal and rewrites the file.
        emit window->livePage()->signal_remove_custom_layout(layout("Missing", 1, {}));
        QVERIFY(QFile::exists(layoutsFile()));
        QCOMPARE(removed.count(), 2);
    }

    // Cells naming a missing cell, device or source are skipped; the others
    // start with the sub stream whatever the stored stream index, and the grid
    // takes the stored layout id.
    void chooseLayout()
    {
        // Sources 1 to 4 exist, so source 9 is unknown, and the grid indices 25 and -1 name no
        // cell.
        addDeviceWithSources();
        const YVN::CustomLayout chosen = layout(
            "Mixed", 7,
            {cell(Device, "1", 0, 0), cell("{removed-device}", "1", 1), cell(Device, "9", 2), cell(Device, "3", 3, 1),
             cell(Device, "2", 25), cell(Device, "2", -1)});
        emit window->livePage()->signal_custom_layout_selected(chosen);

        QCOMPARE(grid()->GetCurrentLayoutType(), 7);
        QCOMPARE(grid()->getVideoWidget(0)->GetVideoSourceToken(), QString("1"));
        // The stored stream index is 0, yet the cell plays substream 1.
        QCOMPARE(grid()->getVideoWidget(0)->GetSubstreamIndex(), 1);
        QVERIFY(grid()->getVideoWidget(1)->GetDeviceToken().isEmpty());
        QVERIFY(grid()->getVideoWidget(2)->GetDeviceToken().isEmpty());
        QCOMPARE(grid()->getVideoWidget(3)->GetVideoSourceToken(), QString("3"));
        // The cast holds only because init's factory makes every player a FakeMediaPlayer.
        auto* player = static_cast<FakeMediaPlayer*>(grid()->getVideoWidget(3)->GetPlayer());
        // The URL carries the device login and the s1 profile of source c3.
        QCOMPARE(player->currentUrl,
                 YVN::LiveStreamingSource::MakeUriWithLogin("rtsp://127.0.0.1/unicast/c3/s1/", "admin", "secret"));

        // An unknown layout id leaves the grid as it is.
        emit window->livePage()->signal_custom_layout_selected(layout("Bad", 42, {}));
        QCOMPARE(grid()->GetCurrentLayoutType(), 7);
    }

    // With nothing stored the menu offers only "Add to Custom Layouts"; every
    // stored layout follows with its picture (none for an unknown id, never
    // the previous entry's), its description and a delete button.
    void menuListsTheStoredLayouts()
    {
        // With the file removed in init, the menu holds just the add action and a separator.
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString("toolbar_menu_customview"));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QString("Add to Custom Layouts"));
        QVERIFY(menu->actions()[1]->isSeparator());
        menu->close();

        window.reset();
        // Ids 0 and 42 have no picture; an unpictured entry comes first and another follows a
        // pictured one, so no icon can carry over, and the last name checks that markup is shown
        // as text.
        QVector<YVN::CustomLayout> layouts{layout("Odd first", 0, {}), layout("Hall", 8, {cell(Device, "1", 0)}),
                                           layout("Odd", 42, {}), layout("<b>Gate</b>", 1, {})};
        QVERIFY(YVN::SaveCustomLayouts("custom_layouts.xml", layouts));
        window = std::make_unique<MainWindow>(nullptr);
        menu = openMenu();
        QVERIFY(menu);
        const QList<CustomLayoutAction*> list = entries(menu);
        QCOMPARE(list.size(), 4);
        // Four entries plus the add action and the separator make six actions.
        QCOMPARE(menu->actions().size(), 6);
        const QStringList texts = {"Odd first", "Hall", "Odd", "<b>Gate</b>"};
        const QStringList pictures = {"", ":/images/icons/grid-alt3-on-blue", "", ":/images/icons/grid1x1-on-blue"};
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i]->GetLabel()->text(), texts[i]);
            // Plain text, so '<b>Gate</b>' shows its tags instead of bold type.
            QCOMPARE(list[i]->GetLabel()->textFormat(), Qt::PlainText);
            if (pictures[i].isEmpty())
                QVERIFY2(list[i]->GetImage()->GetIcon().isNull(), qPrintable(texts[i]));
            else
                QVERIFY2(sameImage(list[i]->GetImage()->GetIcon(), pictures[i]), qPrintable(texts[i]));
            QVERIFY(list[i]->GetButton());
            QVERIFY(!list[i]->GetButton()->icon().isNull());
            // Everything of the menu belongs to it.
            QCOMPARE(list[i]->parent(), static_cast<QObject*>(menu));
            // The delete button sits in the same window as the entry's widget.
            QCOMPARE(list[i]->GetButton()->window(), list[i]->defaultWidget()->window());
        }
        // The add action is parented to the menu as well, so it is destroyed along with the menu.
        QCOMPARE(menu->actions()[0]->parent(), static_cast<QObject*>(menu));
    }

    void menuAddsTheGrid_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("overwrite: yes") << int(QMessageBox::Yes);
        QTest::newRow("overwrite: no") << int(QMessageBox::No);
    }

    // "Add to Custom Layouts" asks for a name and stores the visible grid; a
    // name stored already asks before it overwrites.
    void menuAddsTheGrid()
    {
        QFETCH(int, answer);
        fillGrid();
        user.typedTexts = QStringList{"Yard"};
        QMenu* menu = openMenu();
        // The first action is Add to Custom Layouts; the script types 'Yard' at the name prompt.
        clickEntry(menu, menu->actions()[0]);
        QCOMPARE(user.textPrompts, QStringList{"Enter a description for this custom layout: "});
        QVector<YVN::CustomLayout> stored = storedLayouts();
        QCOMPARE(stored.size(), 1);
        // The id 2 comes from the 2x2 grid; only bound cells are stored, each with its grid index
        // and stream.
        QCOMPARE(stored[0], layout("Yard", 2, {cell(Device, "1", 0, 0), cell(Device, "2", 3, 1)}));
        QCOMPARE(window->livePage()->GetCustomLayouts(), stored);
        QVERIFY(user.questions.isEmpty());

        // Switching to the 3x3 grid, type 3, keeps the earlier bindings, so with the new cell 8 a
        // Yes stores three cells.
        window->slot_grid_layout_selected(9, 3);
        grid()->getVideoWidget(8)->SetLiveVideoSource(Device, "4", 1);
        user.typedTexts = QStringList{"YARD"};
        user.answer = QMessageBox::StandardButton(answer);
        menu = openMenu();
        clickEntry(menu, menu->actions()[0]);
        // Exactly one question is asked, with its full text.
        QCOMPARE(user.questions,
                 QStringList{"Warning|A custom layout named 'YARD' already exists. Do you want to overwrite?"});
        stored = storedLayouts();
        QCOMPARE(stored.size(), 1);
        if (answer == QMessageBox::Yes) {
            QCOMPARE(stored[0].description, QString("YARD"));
            QCOMPARE(stored[0].layoutId, 3);
            QCOMPARE(stored[0].cells.size(), 3);
        } else {
            QCOMPARE(stored[0].description, QString("Yard"));
            QCOMPARE(stored[0].layoutId, 2);
        }
        QCOMPARE(window->livePage()->GetCustomLayouts(), stored);
    }

    void menuAddSavesNothing_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("typed"); // null: Cancel
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("saved");
        // An empty grid offers nothing to save, so no prompt runs.
        QTest::newRow("empty grid: no question") << false << "Yard" << 0 << 0;
        // A null QString makes the script cancel the prompt; an empty but non-null one is an OK
        // with no text, and that layout is saved.
        QTest::newRow("cancel") << true << QString() << 1 << 0;
        QTest::newRow("an empty name is a name") << true << "" << 1 << 1;
    }

    void menuAddSavesNothing()
    {
        QFETCH(bool, filled);
        QFETCH(QString, typed);
        QFETCH(int, dialogs);
        QFETCH(int, saved);
        if (filled)
            fillGrid();
        user.typedTexts = QStringList{typed};
        QMenu* menu = openMenu();
        clickEntry(menu, menu->actions()[0]);
        QCOMPARE(user.dialogRuns, dialogs);
        // The file is written only when something is saved.
        QCOMPARE(QFile::exists(layoutsFile()), saved > 0);
        QCOMPARE(storedLayouts().size(), saved);
        QCOMPARE(window->livePage()->GetCustomLayouts().size(), saved);
    }

    // Choosing an entry applies it to the live grid; the menu goes afterwards.
    void menuAppliesALayout()
    {
        addDeviceWithSources();
        // Both layouts are added before the menu is opened, so it lists both.
        window->slot_add_custom_layout(layout("Front", 2, {}));
        window->slot_add_custom_layout(layout("Mixed", 7, {cell(Device, "1", 0, 0), cell(Device, "3", 3, 1)}));
        QMenu* menu = openMenu();
        // QPointer becomes null when the menu object is deleted, which shows that the menu goes
        // after use.
        QPointer<QMenu> guard(menu);
        QCOMPARE(entries(menu).size(), 2);
        // The second entry, Mixed with id 7, is applied.
        clickEntry(menu, entries(menu)[1]);
        QCOMPARE(grid()->GetCurrentLayoutType(), 7);
        QCOMPARE(grid()->getVideoWidget(0)->GetVideoSourceToken(), QString("1"));
        QCOMPARE(grid()->getVideoWidget(3)->GetVideoSourceToken(), QString("3"));
        // Polled, because the menu is deleted later rather than during the click.
        QTRY_VERIFY(guard.isNull());
        // The page drops its menu once the menu is gone.
        QVERIFY(!window->livePage()->GetCustomViewsMenu());
    }

    void menuDeletesAfterTheQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{"A"};
        QTest::newRow("no") << int(QMessageBox::No) << QStringList{"A", "B"};
    }

    // An entry's delete button asks first; only Yes removes the layout.
    void menuDeletesAfterTheQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        window->slot_add_custom_layout(layout("A", 1, {}));
        window->slot_add_custom_layout(layout("B", 9, {cell(Device, "2", 1)}));
        user.answer = QMessageBox::StandardButton(answer);
        QMenu* menu = openMenu();
        QPointer<QMenu> guard(menu);
        // The second entry is B; its delete button gets the click, not the entry itself.
        QPushButton* remove = entries(menu)[1]->GetButton();
        // A real click at the button's centre, so the question comes from the button's own
        // handler.
        QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
        QCOMPARE(user.questions, QStringList{"Warning|Are you sure you want to remove the custom layout 'B' ?"});
        QStringList names;
        for (const YVN::CustomLayout& stored : storedLayouts())
            names << stored.description;
        QCOMPARE(names, left);
        QCOMPARE(window->livePage()->GetCustomLayouts().size(), left.size());
        // The menu goes whether or not the layout was removed.
        QTRY_VERIFY(guard.isNull());
    }

    // A menu closed without a choice goes too: opening it again and again
    // leaves no object behind.
    void menuLeavesNothingBehind()
    {
        window->slot_add_custom_layout(layout("A", 1, {}));
        window->slot_add_custom_layout(layout("B", 2, {}));
        auto count = [this] {
            // Deletions already queued by deleteLater run first, so the count sees only live
            // objects.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window's children plus every widget in the application, so top-level menus that
            // are not children are counted too.
            return window->findChildren<QObject*>().size() + QApplication::allWidgets().size();
        };
        // What the window makes from the event loop after it is shown (the
        // playback page, the grids' cells) is made first, and what it does a
        // second after its start (the first discovery probe, which binds a
        // socket) is done, so that neither is counted.
        window->playbackWhenPage()->getVideoWidgetContainer()->GetCells();
        window->livePage()->getLiveViewContainer()->GetCells();
        // Runs the timers due within a second, so the delayed discovery probe happens before the
        // baseline is taken.
        QVERIFY(PassTimersDueWithin(1000));
        // One menu is opened and closed before the baseline, so what the first opening creates
        // only once is not counted.
        QPointer<QMenu> first = openMenu();
        first->close();
        QTRY_VERIFY(first.isNull());
        const int before = count();
        for (int i = 0; i < 20; ++i) {
            QPointer<QMenu> menu = openMenu();
            QVERIFY(menu);
            // Closing alternates between a call and the Escape key, so both ways out are covered.
            if (i % 2)
                menu->close();
            else
                QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(menu.isNull());
        }
        // After twenty menus the object count equals the baseline.
        QCOMPARE(count(), before);
    }

    void textBox_data()
    {
        QTest::addColumn<QString>("press"); // "ok", "cancel", "close"
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << "ok" << 1 << "North gate";
        QTest::newRow("Cancel") << "cancel" << 0 << "";
        QTest::newRow("closed") << "close" << 0 << "";
    }

    // The name dialog, run for real: OK gives 1 and the text, anything else 0.
    void textBox()
    {
        QFETCH(QString, press);
        QFETCH(int, result);
        QFETCH(QString, text);
        // Built without a parent and run in its own event loop through exec.
        GetSingleTextBox box("Enter a description for this custom layout: ", nullptr);
        QCOMPARE(box.GetPrompt(), QString("Enter a description for this custom layout: "));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        // The zero-delay timer fires only once exec's loop is running, so the text and clicks
        // reach a dialog that is already executing.
        QTimer::singleShot(0, &box, [&] {
            box.GetLineEdit()->setText("North gate");
            if (press == "ok")
                box.GetOkButton()->click();
            else if (press == "cancel")
                box.GetCancelButton()->click();
            else
                box.close();
        });
        // OK returns 1; Cancel and closing the box both return 0.
        QCOMPARE(box.exec(), result);
        // Only OK keeps the typed text; the other two leave GetText empty.
        QCOMPARE(box.GetText(), text);
    }

    void standardLayouts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("expected");
        // Ids 1 to 10 are the standard grids and are applied as given.
        for (int id = 1; id <= 10; ++id)
            QTest::newRow(qPrintable(QString("id %1").arg(id))) << id << id;
        // Out-of-range ids leave the 3x3 grid set at the start of the case, type 3.
        QTest::newRow("zero ignored") << 0 << 3;
        QTest::newRow("eleven ignored") << 11 << 3;
        QTest::newRow("negative ignored") << -4 << 3;
    }

    void standardLayouts()
    {
        QFETCH(int, id);
        QFETCH(int, expected);
        // Every row starts on type 3, so an ignored id shows up as 3.
        window->slot_grid_layout_selected(9, 3);
        // The first argument is the same 1 in every row; only the id varies.
        emit window->livePage()->signal_standard_layout_selected(1, id);
        QCOMPARE(grid()->GetCurrentLayoutType(), expected);
    }
};

QTEST_MAIN(TestCustomLayouts)
#include "tst_customlayouts.moc"
