// The device table of the main window: adding, editing and removing devices
// through the dialog, the file after each step, start-up from a stored file,
// the look-ups of the video cells and the discovered-device road.

#include "app/startup.h"
#include "core/devicetablefile.h"
#include "core/utilities.h"
#include "ui/common/drawwidget.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/discovereddevicecontainerwidget.h"
#include "ui/main/discovereddevicewidget.h"
#include "ui/main/mainwindow.h"
#include "ui/main/videosourcewidget.h"

#include "filesizelimit.h"
#include "programhome.h"
#include "scripteduser.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

using Record = QMap<QString, QString>;

// Drives the main window's device table through a scripted user that answers dialogs, questions
// and host look-ups, then checks the stored device file, the in-memory configurations and the tree
// rows against each other. init removes any device file and resets the scripted user, each test
// builds its window with startWindow, and cleanup destroys the window before deleting the file, so
// a write made as the window goes cannot land after the removal. The anonymous-namespace helpers
// read the file back as per-camera maps of kFields and write hand-made files for the start-up
// cases. A dialog answer has to be queued in user.dialogSteps before the call that opens the
// dialog, because the result is checked as soon as that call returns.
const QStringList kFields = {"token",    "description",    "ddns_url",   "ip",         "managementport",
                             "username", "password",       "device_ui_type", "protocol", "model",
                             "serialnumber", "macAddress", "deviceName"};

// init and cleanup remove this path, and failedSavesAreReported puts a folder here so that every
// write fails.
QString deviceFilePath()
{
    return YVN::GetLocalConfigPath() + "/device_configuration.xml";
}

// The "camera" entries of the device file, each as element name -> text.
QList<Record> readDeviceFile()
{
    QList<Record> records;
    QFile file(deviceFilePath());
    // An unopenable file and an unparsable one both give an empty list, so a size of 0 cannot tell
    // them apart from an empty table; tests that need the difference also call QFile::exists.
    if (!file.open(QIODevice::ReadOnly))
        return records;
    QDomDocument document;
    if (!document.setContent(&file))
        return records;
    for (QDomElement camera = document.documentElement().firstChildElement("camera"); !camera.isNull();
         camera = camera.nextSiblingElement("camera")) {
        Record record;
        for (const QString& field : kFields)
            record[field] = camera.firstChildElement(field).text();
        records << record;
    }
    return records;
}

void writeDeviceFile(const QString& cameras)
{
    // The config folder may not exist yet when no window has written there.
    QDir().mkpath(YVN::GetLocalConfigPath());
    QFile file(deviceFilePath());
    // Inside this void helper, a failing QVERIFY returns only from the helper; the calling test
    // goes on, but the failure is already recorded.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cameras>\n" + cameras.toUtf8() + "</cameras>\n");
}

QString camera(const QString& token, const QString& description, const QString& ip, const QString& protocol,
               const QString& uiType = "camera_dome")
{
    // Elements are looked up by name on reading, so their order here does not matter. The
    // multi-argument arg fills %1 to %6 in the order of the arguments: %1 token, %2 description,
    // %3 the address for both ddns_url and ip, %4 protocol, %5 ui type, %6 token.mid(1, 2). %2
    // also goes into password, deviceName and serialnumber. For example, camera(t2, "Office", ...)
    // with t2 = "{22222222-...}" gives pw-Office, SN-Office, NVR-Office and the MAC
    // 02:00:00:00:00:22.
    return QString("<camera><description>%2</description><token>%1</token><device_service/>"
                   "<managementport>80</managementport><ddns_url>%3</ddns_url><ip>%3</ip>"
                   "<username>admin</username><password>pw-%2</password><device_ui_type>%5</device_ui_type>"
                   "<macAddress>02:00:00:00:00:%6</macAddress><deviceName>NVR-%2</deviceName><protocol>%4</protocol>"
                   "<serialnumber>SN-%2</serialnumber><model>IPC-X</model></camera>\n")
        .arg(token, description, ip, protocol, uiType, token.mid(1, 2));
}

DiscoverdDevice discovered(const QString& ip, int port, const QString& model)
{
    // Only ip, port, model and a name built from the ip are set; every other field keeps its
    // default.
    DiscoverdDevice device;
    device.ip = ip;
    device.port = port;
    device.model = model;
    device.name = "cam-" + ip;
    return device;
}

} // namespace

class TestDeviceTable : public QObject
{
    Q_OBJECT

private:
    // PrepareProgramAt prepares this folder once for the whole run, so every test case works under
    // the same program home.
    QTemporaryDir home;
    // init assigns a fresh ScriptedUser to this same member, so the object whose interaction()
    // initTestCase registered keeps its address while its queues and records are cleared.
    ScriptedUser user;
    // Held by pointer so a test can destroy the window and build it again, and so cleanup can end
    // it before the file goes.
    std::unique_ptr<MainWindow> window;

    void startWindow()
    {
        // The new window is built while the old one still exists and only then replaces it, so a
        // test that restarts resets the old window first.
        window = std::make_unique<MainWindow>(nullptr);
    }

    DeviceContainerWidget* tree() { return window->deviceTree(); }

    // The device rows in tree order; a row out of view gets its widget when
    // it is asked for.
    QStringList rowNames()
    {
        QStringList names;
        QTreeWidget* view = tree()->treeWidget();
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            // Each top-level item carries its device token in UserRole; the row widget is looked
            // up by that token.
            const QString token = view->topLevelItem(i)->data(0, Qt::UserRole).toString();
            DeviceWidget* row = tree()->GetDeviceWidget(token);
            // A missing widget, or one bound to another item, is recorded as "<no row>", so a
            // failed comparison shows which position is wrong instead of crashing.
            names << (row && row->treeItem() == view->topLevelItem(i) ? row->nameLabel()->text()
                                                                      : QString("<no row>"));
        }
        return names;
    }

    QString addDevice(const ScriptedUser::Form& form)
    {
        // Returns the token of the last configuration, and only when the add grew the table by
        // exactly one; a cancelled or failed add gives an empty string.
        const int before = window->getDeviceConfigurations().size();
        user.dialogSteps << ScriptedUser::accept(form);
        window->slot_button_clicked_addnew_device();
        if (window->getDeviceConfigurations().size() != before + 1)
            return QString();
        return window->getDeviceConfigurations().last().token;
    }

private slots:
    void initTestCase()
    {
        // Runs once before all test cases; the scripted user's interaction becomes the default for
        // every dialog, question and message.
        QVERIFY(PrepareProgramAt(home));
        UserInteraction::setDefaults(user.interaction());
    }

    void init()
    {
        // QFile::remove clears a plain file; removeRecursively clears a folder left at the same
        // path, as failedSavesAreReported makes one.
        QFile::remove(deviceFilePath());
        QDir(deviceFilePath()).removeRecursively();
        user = ScriptedUser();
        // The look-up of "nvr.example" answers IPv6 first and IPv4 second; the edit in
        // addEditRemove expects the IPv4 address to be stored.
        user.hosts["nvr.example"] = ScriptedUser::answerWith({"2001:db8::7", "192.0.2.7"});
    }

    void cleanup()
    {
        // The window goes first, so anything it writes while closing happens before the file is
        // removed.
        window.reset();
        QFile::remove(deviceFilePath());
    }

    // One device goes through add, an edit that changes nothing, an edit of
    // name, address and login, and removal; the file is checked after each.
    void addEditRemove()
    {
        startWindow();
        QCOMPARE(tree()->GetDeviceCount(), 0);

        // Add.
        const QString token = addDevice({"Front Door", "8080", "admin", "secret", "http://10.0.0.5"});
        QVERIFY(!token.isEmpty());
        // The token parses as a UUID in its braced form: 32 hex digits, 4 dashes and 2 braces make
        // 38 characters.
        QVERIFY(!QUuid(token).isNull());
        QCOMPARE(token.size(), 38);
        // No message was shown, so the save succeeded.
        QVERIFY(user.informations.isEmpty());
        QList<Record> file = readDeviceFile();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]["token"], token);
        QCOMPARE(file[0]["description"], QString("Front Door"));
        QCOMPARE(file[0]["ddns_url"], QString("http://10.0.0.5")); // as typed
        // The stored ip drops the scheme, while ddns_url keeps the address as typed.
        QCOMPARE(file[0]["ip"], QString("10.0.0.5"));
        QCOMPARE(file[0]["managementport"], QString("8080"));
        QCOMPARE(file[0]["username"], QString("admin"));
        QCOMPARE(file[0]["password"], QString("secret"));
        // Protocol and type stay empty until the device answers a query.
        QCOMPARE(file[0]["protocol"], QString(""));
        QCOMPARE(file[0]["device_ui_type"], QString(""));
        QCOMPARE(rowNames(), QStringList{"Front Door"});
        QVERIFY(window->hasDeviceWithIp("10.0.0.5"));
        DeviceWidget* row = tree()->GetDeviceWidget(token);
        QVERIFY(row);
        // A yellow lamp with "Connecting" shows the device was queried right after it was added.
        QCOMPARE(row->statusImageName(), QString("status_yellow"));
        QCOMPARE(row->statusLamp()->toolTip(), QString("Connecting"));
        // Requests go to the address without its scheme.
        QCOMPARE(MainWindow::RequestHost(*window->getDeviceConfiguration(token)), QString("10.0.0.5"));

        // The query found the device's protocol and type.
        window->getDeviceConfiguration(token)->protocol = "lapi";
        window->getDeviceConfiguration(token)->device_ui_type = "camera_dome";
        // Marking the row online (green) lets the next edit show whether it starts a new query.
        tree()->SetDeviceConnectionState(token, YVN::DeviceOnline, QDateTime::currentDateTime(), "Online");

        // Edit without change: protocol and type stay, no new query.
        user.dialogSteps << ScriptedUser::accept({});
        window->slot_button_clicked_edit_device(token);
        // Editing opens the dialog titled "Settings" with a delete button, unlike the add dialog
        // in dropOfADiscoveredDevice.
        QCOMPARE(user.shownTitle, QString("Settings"));
        QVERIFY(user.shownDeleteButton);
        QCOMPARE(user.shownForm.address, QString("http://10.0.0.5"));
        QCOMPARE(user.shownForm.port, QString("8080"));
        QCOMPARE(user.shownForm.name, QString("Front Door"));
        file = readDeviceFile();
        QCOMPARE(file.size(), 1);
        // Protocol and type set in memory reach the file on save, and the lamp stays green because
        // no new query started.
        QCOMPARE(file[0]["protocol"], QString("lapi"));
        QCOMPARE(file[0]["device_ui_type"], QString("camera_dome"));
        QCOMPARE(row->statusImageName(), QString("status_green"));

        // Edit of name, address and login: the row follows, and a new query
        // finds the protocol again (the new address may be another device).
        user.dialogSteps << ScriptedUser::accept({"Back Yard", "", "operator", "pw2", "nvr.example"});
        window->slot_button_clicked_edit_device(token);
        file = readDeviceFile();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]["token"], token);
        QCOMPARE(file[0]["description"], QString("Back Yard"));
        // The port field was left empty and is stored as 0.
        QCOMPARE(file[0]["ddns_url"], QString("nvr.example"));
        QCOMPARE(file[0]["ip"], QString("192.0.2.7")); // the IPv4 answer of the look-up
        QCOMPARE(file[0]["managementport"], QString("0"));
        QCOMPARE(file[0]["username"], QString("operator"));
        QCOMPARE(file[0]["password"], QString("pw2"));
        // The protocol is cleared so that the new query finds it again, while the type stays
        // camera_dome.
        QCOMPARE(file[0]["protocol"], QString(""));
        QCOMPARE(file[0]["device_ui_type"], QString("camera_dome"));
        QCOMPARE(rowNames(), QStringList{"Back Yard"});
        QVERIFY(window->hasDeviceWithIp("192.0.2.7"));
        QVERIFY(!window->hasDeviceWithIp("10.0.0.5"));
        // Back to yellow: the changed device is queried again.
        QCOMPARE(row->statusImageName(), QString("status_yellow"));

        // Remove, confirmed.
        QPointer<DeviceWidget> rowGuard = row;
        window->slot_button_clicked_remove_device(token);
        // Entries are the title, a bar and the message text, the same form as user.informations.
        QCOMPARE(user.questions,
                 QStringList{"Warning|Are you sure you want to remove 'Back Yard' from your systems configuration?"});
        QCOMPARE(readDeviceFile().size(), 0);
        // Removal writes an empty table instead of deleting the file.
        QVERIFY(QFile::exists(deviceFilePath()));
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
        QVERIFY(!window->getDeviceConfiguration(token));
        QCOMPARE(tree()->treeWidget()->topLevelItemCount(), 0);
        QVERIFY(!window->hasDeviceWithIp("192.0.2.7"));
        QTRY_VERIFY(rowGuard.isNull());
        QVERIFY(user.informations.isEmpty());
    }

    void cancelledDialogsChangeNothing()
    {
        startWindow();
        user.dialogSteps << ScriptedUser::cancel();
        // The tree's own add button opens the same dialog, titled "Add Device".
        tree()->addNewDeviceButton()->click();
        QCOMPARE(user.dialogRuns, 1);
        QCOMPARE(user.shownTitle, QString("Add Device"));
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
        // A cancelled add writes no file at all.
        QVERIFY(!QFile::exists(deviceFilePath()));

        const QString token = addDevice({"Gate", "80", "admin", "x", "10.0.0.9"});
        QVERIFY(!token.isEmpty());
        // The gear of the row opens the settings of its device.
        user.dialogSteps << ScriptedUser::cancel();
        // The click on the row's gear opens the settings dialog pre-filled with that device's
        // address.
        QTest::mouseClick(tree()->GetDeviceWidget(token)->settingsGear(), Qt::LeftButton);
        QCOMPARE(user.shownTitle, QString("Settings"));
        QCOMPARE(user.shownForm.address, QString("10.0.0.9"));
        QCOMPARE(readDeviceFile()[0]["description"], QString("Gate"));

        // Answering No to the removal question keeps both the file entry and the row.
        user.answer = QMessageBox::No;
        window->slot_button_clicked_remove_device(token);
        QCOMPARE(readDeviceFile().size(), 1);
        QCOMPARE(tree()->GetDeviceCount(), 1);

        // An edit of a token that is not there shows nothing.
        const int runs = user.dialogRuns;
        // An unknown token is turned away before any dialog runs, so dialogRuns stays the same.
        window->slot_button_clicked_edit_device("{no-such-device}");
        QCOMPARE(user.dialogRuns, runs);
    }

    void deleteButtonOfTheSettingsDialog()
    {
        startWindow();
        const QString token = addDevice({"Shed", "80", "admin", "x", "10.0.0.10"});
        // Delete in the settings dialog asks the same confirmation as removal; with the scripted
        // default answer the device goes from the table and the file.
        user.dialogSteps << ScriptedUser::pressDelete();
        window->slot_button_clicked_edit_device(token);
        QCOMPARE(user.questions.size(), 1);
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
        QCOMPARE(readDeviceFile().size(), 0);
    }

    void removingAnUnknownDevice()
    {
        startWindow();
        // An unknown token gives an error message and no confirmation question.
        window->slot_button_clicked_remove_device("{unknown}");
        QCOMPARE(user.informations, QStringList{"Error|Could not remove device."});
        QVERIFY(user.questions.isEmpty());
    }

    void failedSavesAreReported()
    {
        startWindow();
        // A folder in place of the file: every write fails.
        QVERIFY(QDir().mkpath(deviceFilePath()));
        const QString token = addDevice({"Lobby", "80", "admin", "x", "10.0.0.11"});
        QVERIFY(!token.isEmpty());
        // The save fails, yet the device stays in memory and addDevice still gets its token.
        QCOMPARE(user.informations, QStringList{"Error saving device configuration|Cannot save configuration."});
        // The device is queried all the same.
        QCOMPARE(tree()->GetDeviceWidget(token)->statusLamp()->toolTip(), QString("Connecting"));

        user.informations.clear();
        window->slot_button_clicked_remove_device(token);
        // Removal reports its own message when the save fails, and the device still leaves both
        // the table and the tree.
        QCOMPARE(user.informations,
                 QStringList{"Error removing camera configuration|Cannot save camera configuration."});
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
        QCOMPARE(tree()->GetDeviceCount(), 0);
        // cleanup's QFile::remove cannot delete a folder, so the test removes it here.
        QDir(deviceFilePath()).removeRecursively();
    }

    void startUpFromAFileWithThreeDevices()
    {
        const QString t1 = "{11111111-1111-1111-1111-111111111111}";
        const QString t2 = "{22222222-2222-2222-2222-222222222222}";
        const QString t3 = "{33333333-3333-3333-3333-333333333333}";
        writeDeviceFile(camera(t1, "Garage", "10.0.0.21", "lapi") + camera(t2, "Office", "10.0.0.22", "isapi")
                        + camera(t3, "Porch", "10.0.0.23", ""));
        startWindow();

        // Rows appear in the order of the entries in the file.
        QCOMPARE(rowNames(), (QStringList{"Garage", "Office", "Porch"}));
        const QVector<DeviceConfiguration>& table = window->getDeviceConfigurations();
        QCOMPARE(table.size(), 3);
        QCOMPARE(table[0].token, t1);
        QCOMPARE(table[1].protocol, QString("isapi"));
        QCOMPARE(table[2].protocol, QString(""));
        QCOMPARE(table[0].device_ui_type, QString("camera_dome"));
        QCOMPARE(table[1].password, QString("pw-Office"));
        // The identity the devices reported last stays until they answer again.
        QCOMPARE(table[0].model, QString("IPC-X"));
        QCOMPARE(table[1].serialnumber, QString("SN-Office"));
        QCOMPARE(table[1].macAddress, QString("02:00:00:00:00:22"));
        QCOMPARE(table[2].deviceName, QString("NVR-Porch"));
        // Every stored device is queried at start-up.
        for (const QString& token : {t1, t2, t3}) {
            QVERIFY(tree()->GetDeviceWidget(token));
            QCOMPARE(tree()->GetDeviceWidget(token)->statusLamp()->toolTip(), QString("Connecting"));
        }
        QVERIFY(window->hasDeviceWithIp("10.0.0.22"));

        // After start-up the file still holds the three entries in order, with their identity
        // fields.
        const QList<Record> file = readDeviceFile();
        QCOMPARE(file.size(), 3);
        QCOMPARE(file[0]["token"], t1);
        QCOMPARE(file[1]["token"], t2);
        QCOMPARE(file[2]["token"], t3);
        QCOMPARE(file[1]["protocol"], QString("isapi"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(file[i]["model"], QString("IPC-X"));
            // Description, serial number and device name share the %2 text of camera, so the row
            // name predicts the other two.
            QCOMPARE(file[i]["serialnumber"], "SN-" + rowNames()[i]);
            QCOMPARE(file[i]["deviceName"], "NVR-" + rowNames()[i]);
            QVERIFY(file[i]["macAddress"].startsWith("02:00:00:00:00:"));
        }
    }

    // A stored entry with text that XML does not allow is cleaned: the
    // start-up write succeeds and the devices are queried.
    void startUpWithTextOutsideXml()
    {
        const QString t1 = "{66666666-6666-6666-6666-666666666666}";
        const QString t2 = "{77777777-7777-7777-7777-777777777777}";
        // The two references name characters XML does not allow. The expected rows and file show
        // them dropped: "Gate&#1;" reads back as "Gate" and "IPC&#xFFFE;-X" as "IPC-X".
        writeDeviceFile(camera(t1, "Gate&#1;", "10.0.0.24", "lapi")
                        + camera(t2, "Yard", "10.0.0.25", "isapi").replace("<model>IPC-X", "<model>IPC&#xFFFE;-X"));
        startWindow();
        // No message was shown, so the cleaned start-up write succeeded.
        QVERIFY(user.informations.isEmpty());
        QCOMPARE(rowNames(), (QStringList{"Gate", "Yard"}));
        for (const QString& token : {t1, t2})
            QCOMPARE(tree()->GetDeviceWidget(token)->statusLamp()->toolTip(), QString("Connecting"));
        const QList<Record> file = readDeviceFile();
        QCOMPARE(file.size(), 2);
        QCOMPARE(file[0]["description"], QString("Gate"));
        QCOMPARE(file[1]["model"], QString("IPC-X"));
    }

    // A start-up write that fails (a full disk) is reported, and the devices
    // are queried all the same.
    void startUpWhenTheTableCannotBeWritten()
    {
        const QString t1 = "{88888888-8888-8888-8888-888888888888}";
        writeDeviceFile(camera(t1, "Dock", "10.0.0.26", "lapi"));
        // The lambda runs at once and captures the file's bytes before the window starts.
        const QByteArray before = [] {
            QFile file(deviceFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        {
            // The limit holds only within this block, so the window is built under it and the
            // later read is not affected; requiring active makes the test fail instead of passing
            // with no limit in place.
            FileSizeLimit limit(16);
            QVERIFY(limit.active);
            startWindow();
        }
        QCOMPARE(user.informations, QStringList{"Error saving device configuration|Cannot save configuration."});
        QCOMPARE(tree()->GetDeviceWidget(t1)->statusLamp()->toolTip(), QString("Connecting"));
        QFile file(deviceFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The failed write leaves the earlier file byte for byte.
        QCOMPARE(file.readAll(), before);
    }

    // Changes the devices' answers make reach the file in a later write, on a
    // thread of its own; one still waiting when the window goes is written
    // then, so that the file ends as the table.
    void deferredWritesReachTheFile()
    {
        const QString t1 = "{99999999-9999-9999-9999-999999999999}";
        writeDeviceFile(camera(t1, "Shed", "10.0.0.41", "lapi"));
        startWindow();
        const auto protocolInFile = [] {
            const QList<Record> file = readDeviceFile();
            // Any count other than one gives "<n entries>", so a failed QTRY_COMPARE shows how
            // many there were.
            return file.size() == 1 ? file[0]["protocol"] : QString("<%1 entries>").arg(file.size());
        };
        window->slot_setDeviceProtocol(t1, "isapi");
        // QTRY_COMPARE polls, because the write happens later on another thread.
        QTRY_COMPARE(protocolInFile(), QString("isapi"));
        // This change is not waited for; resetting the window must still write it before the check
        // that follows.
        window->slot_setDeviceProtocol(t1, "lapi");
        window.reset();
        QCOMPARE(protocolInFile(), QString("lapi"));
    }

    // Text of white space only is a password or a user name as good as any.
    void whiteSpaceLoginsAreKept()
    {
        startWindow();
        // The user name is two spaces and the password is space, tab, space; neither is trimmed or
        // refused.
        const QString token = addDevice({"Blank", "80", "  ", " \t ", "10.0.0.27"});
        QVERIFY(!token.isEmpty());
        // Rebuilding the window reads the device back from the file, so the check covers both the
        // save and the load.
        window.reset();
        startWindow();
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QVERIFY(device);
        QCOMPARE(device->username, QString("  "));
        QCOMPARE(device->password, QString(" \t "));
    }

    void startUpMergesEntriesOfOneToken()
    {
        const QString token = "{44444444-4444-4444-4444-444444444444}";
        // Two entries share one token; the later one replaces the earlier, leaving one
        // configuration, one row and only the second address.
        writeDeviceFile(camera(token, "First", "10.0.0.31", "lapi") + camera(token, "Second", "10.0.0.32", "lapi"));
        startWindow();
        QCOMPARE(window->getDeviceConfigurations().size(), 1);
        QCOMPARE(window->getDeviceConfigurations()[0].description, QString("Second"));
        QCOMPARE(rowNames(), QStringList{"Second"});
        QVERIFY(window->hasDeviceWithIp("10.0.0.32"));
    }

    void startUpWithAnUnreadableFile()
    {
        QDir().mkpath(YVN::GetLocalConfigPath());
        QFile file(deviceFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The XML stops mid-element, so the start-up table is empty and no message is shown.
        file.write("<cameras><camera><token>{x}");
        file.close();
        startWindow();
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
        QVERIFY(user.informations.isEmpty());
    }

    // Tokens that differ only in letter case are two devices.
    void tokensAreCaseSensitive()
    {
        startWindow();
        const QString lower = "{aaaaaaaa-0000-0000-0000-000000000000}";
        const QString upper = lower.toUpper();
        window->AddDeviceConfiguration(lower, "10.0.0.41", "10.0.0.41", 80, "lower", "", "admin", "a", "");
        window->AddDeviceConfiguration(upper, "10.0.0.42", "10.0.0.42", 80, "upper", "", "admin", "b", "");
        QCOMPARE(window->getDeviceConfigurations().size(), 2);
        QCOMPARE(window->getDeviceConfiguration(upper)->description, QString("upper"));
        QCOMPARE(rowNames(), (QStringList{"lower", "upper"}));

        // Video sources are found by the exact token, so the upper-case device's source is not
        // found under the lower-case token.
        tree()->AddVideoSource(upper, "0");
        QVERIFY(tree()->GetVideoSourceWidget(upper, "0"));
        QVERIFY(!tree()->GetVideoSourceWidget(lower, "0"));

        // Removing one device leaves the other's row, video source and configuration in place.
        window->slot_button_clicked_remove_device(lower);
        QCOMPARE(rowNames(), QStringList{"upper"});
        QVERIFY(tree()->GetVideoSourceWidget(upper, "0"));
        QVERIFY(window->getDeviceConfiguration(upper));
        window->slot_button_clicked_remove_device(upper);
        QCOMPARE(tree()->treeWidget()->topLevelItemCount(), 0);
        QCOMPARE(readDeviceFile().size(), 0);
    }

    void lookUpsWithUnknownTokens()
    {
        startWindow();
        const QString token = addDevice({"Hall", "554", "viewer", "pa:ss", "https://www.10.0.0.51"});
        QVERIFY(!token.isEmpty());
        YVN::LiveStreamingSource source;
        source.token = "src-1";
        source.name = "Channel 1";
        YVN::MediaProfile profile;
        profile.token = "p0";
        profile.uri = "rtsp://10.0.0.51/main";
        source.AddToProfiles(profile);
        window->getDeviceConfiguration(token)->AddLiveStreamingSource(&source);

        // These starting values show whether a look-up wrote its outputs; an unknown token leaves
        // all five as they were.
        QString username = "u0", password = "p0", ip = "i0", protocol = "x0";
        int port = -7;
        window->slot_get_login("{unknown}", username, password, ip, port, protocol);
        QCOMPARE(username, QString("u0"));
        QCOMPARE(password, QString("p0"));
        QCOMPARE(ip, QString("i0"));
        QCOMPARE(port, -7);
        QCOMPARE(protocol, QString("x0"));
        // The same token in another letter case is not found, so the outputs stay untouched.
        window->slot_get_login(token.toLower() == token ? token.toUpper() : token.toLower(), username, password, ip,
                               port, protocol);
        QCOMPARE(username, QString("u0"));

        window->slot_get_login(token, username, password, ip, port, protocol);
        QCOMPARE(username, QString("viewer"));
        QCOMPARE(password, QString("pa:ss"));
        QCOMPARE(ip, QString("10.0.0.51"));
        QCOMPARE(port, 554);
        // The protocol is still empty because the device has not answered.
        QCOMPARE(protocol, QString(""));

        YVN::LiveStreamingSource out;
        out.name = "untouched";
        window->slot_get_video_source("{unknown}", "src-1", out);
        QCOMPARE(out.name, QString("untouched"));
        // Source tokens are compared with case too: "SRC-1" does not find "src-1".
        window->slot_get_video_source(token, "SRC-1", out);
        QCOMPARE(out.name, QString("untouched"));
        window->slot_get_video_source(token, "src-1", out);
        QCOMPARE(out.name, QString("Channel 1"));
        QCOMPARE(out.profiles.size(), 1);
        QCOMPARE(out.profiles[0].uri, QString("rtsp://10.0.0.51/main"));

        YVNProduct product;
        product.name = "untouched";
        // An empty model and an unknown one both return false and leave product unchanged.
        QVERIFY(!window->slot_getProductInfoFromModel("", product));
        QVERIFY(!window->slot_getProductInfoFromModel("ZZ-NO-SUCH-MODEL-9", product));
        QCOMPARE(product.name, QString("untouched"));
    }

    // Request hosts are built from the cleaned address; the file keeps the
    // text as typed.
    void requestHosts_data()
    {
        // Columns: the address as typed, the stored ip, and the host expected for requests.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("host");
        QTest::newRow("http") << "http://10.0.0.5" << "10.0.0.5" << "10.0.0.5";
        QTest::newRow("https www") << "https://www.cams.example" << "192.0.2.1" << "cams.example";
        QTest::newRow("plain name") << "cams.example" << "192.0.2.1" << "cams.example";
        // When nothing usable is left after the scheme is dropped, the host falls back to the
        // stored ip.
        QTest::newRow("nothing typed") << "" << "10.0.0.6" << "10.0.0.6";
        QTest::newRow("scheme only") << "http://" << "10.0.0.7" << "10.0.0.7";
        // Stored before the dialog cleaned addresses: the port and path go.
        QTest::newRow("stored with port") << "http://10.0.0.5:8080" << "10.0.0.5" << "10.0.0.5";
        QTest::newRow("stored with path") << "cams.example:81/index.html" << "192.0.2.1" << "cams.example";
    }

    void requestHosts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, ip);
        QFETCH(QString, host);
        // RequestHost is static and is given a bare configuration holding only these two fields.
        DeviceConfiguration device;
        device.ddns_url = typed;
        device.ip = ip;
        QCOMPARE(MainWindow::RequestHost(device), host);
    }

    void repeatedAddAndRemoveLeavesNothingBehind()
    {
        startWindow();
        QTreeWidget* view = tree()->treeWidget();
        // Guards on the device row and its two video-source rows, 30 in all after 10 rounds, must
        // all become null.
        QList<QPointer<QWidget>> rows;
        for (int round = 0; round < 10; ++round) {
            const QString token = addDevice({"Cam", "80", "admin", "x", QString("10.0.1.%1").arg(round + 1)});
            QVERIFY(!token.isEmpty());
            tree()->AddVideoSource(token, "0");
            tree()->AddVideoSource(token, "1");
            rows << tree()->GetDeviceWidget(token) << tree()->GetVideoSourceWidget(token, "0")
                 << tree()->GetVideoSourceWidget(token, "1");
            window->slot_button_clicked_remove_device(token);
        }
        for (const QPointer<QWidget>& row : rows)
            QTRY_VERIFY(row.isNull());
        QCOMPARE(view->topLevelItemCount(), 0);
        // No DeviceWidget children remain under the view.
        QCOMPARE(view->findChildren<DeviceWidget*>().size(), 0);
        QCOMPARE(tree()->GetDeviceCount(), 0);
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
    }

    void aLongNameIsKeptWhole()
    {
        startWindow();
        // A name of 10000 characters is stored whole in the file.
        const QString name(10000, QChar('N'));
        const QString token = addDevice({name, "80", "admin", "x", "10.0.0.61"});
        QVERIFY(!token.isEmpty());
        QCOMPARE(readDeviceFile()[0]["description"], name);
        QLabel* label = tree()->GetDeviceWidget(token)->nameLabel();
        // The label shows a shortened form; every character but the last is a prefix of the name.
        QVERIFY(label->text().size() < 1000);
        QVERIFY(name.startsWith(label->text().chopped(1)));
        window->slot_button_clicked_remove_device(token);
        QCOMPARE(user.questions.size(), 1);
        // The removal question is kept short as well.
        QVERIFY(user.questions[0].size() < 1000);
    }

    void namesAreShownAsPlainText()
    {
        startWindow();
        const QString name = "<b>Bold</b> <img src=x>";
        const QString token = addDevice({name, "80", "admin", "x", "10.0.0.71"});
        QLabel* label = tree()->GetDeviceWidget(token)->nameLabel();
        // Plain-text format shows the tags as written instead of rendering them.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), name);
    }

    // A discovered device dropped on the tree opens the pre-filled dialog; once
    // it is added, it leaves the discovered list.
    void dropOfADiscoveredDevice()
    {
        startWindow();
        DiscoveredDeviceContainerWidget* list = window->devicesPage()->getDiscoveredDeviceContainerWidget();
        DiscoverdDevice device = discovered("10.0.0.81", 8000, "VX-2B43-I");
        window->devicesPage()->slot_addDiscoveredDevice(device);
        QVERIFY(list->GetDiscoveredDevice("10.0.0.81"));

        // Sends an enter event and then a drop event straight to the viewport, with no real drag,
        // and returns whether the drop was accepted.
        auto drop = [&](const QByteArray& payload, const QString& format) {
            QMimeData mime;
            mime.setData(format, payload);
            QWidget* viewport = tree()->treeWidget()->viewport();
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDropEvent dropEvent(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &dropEvent);
            return dropEvent.isAccepted();
        };

        // Cancelled: nothing added, the entry stays.
        QVERIFY(drop(device.toPayload(), DiscoverdDevice::MimeType));
        QCOMPARE(user.dialogRuns, 1);
        QCOMPARE(user.shownTitle, QString("Add Device"));
        QVERIFY(!user.shownDeleteButton);
        QCOMPARE(user.shownForm.address, QString("10.0.0.81"));
        QCOMPARE(user.shownForm.port, QString("8000"));
        QCOMPARE(window->getDeviceConfigurations().size(), 0);
        QVERIFY(list->GetDiscoveredDevice("10.0.0.81"));

        // Bad payloads open nothing.
        QVERIFY(!drop(QByteArray(), DiscoverdDevice::MimeType));
        QVERIFY(!drop(device.toPayload().left(9), DiscoverdDevice::MimeType));
        QVERIFY(!drop(device.toPayload(), "text/plain"));
        QCOMPARE(user.dialogRuns, 1);

        // Accepted.
        user.dialogSteps << ScriptedUser::accept({"Drive", QString(), "admin", "pw", QString()});
        QVERIFY(drop(device.toPayload(), DiscoverdDevice::MimeType));
        QCOMPARE(window->getDeviceConfigurations().size(), 1);
        const DeviceConfiguration& added = window->getDeviceConfigurations()[0];
        QCOMPARE(added.ip, QString("10.0.0.81"));
        QCOMPARE(added.ddns_url, QString("10.0.0.81"));
        QCOMPARE(added.managementport, 8000);
        QCOMPARE(added.description, QString("Drive"));
        QCOMPARE(rowNames(), QStringList{"Drive"});
        // The discovered entry may leave after the add returns, so its removal is polled.
        QTRY_VERIFY(!list->GetDiscoveredDevice("10.0.0.81"));
        QCOMPARE(list->treeWidget()->topLevelItemCount(), 0);

        // A later answer of the now configured device is not listed again.
        window->devicesPage()->slot_addDiscoveredDevice(device);
        QVERIFY(!list->GetDiscoveredDevice("10.0.0.81"));
    }

    void discoveredListLeavesConfiguredAddressesOut()
    {
        writeDeviceFile(camera("{55555555-5555-5555-5555-555555555555}", "Known", "10.0.0.91", "lapi"));
        startWindow();
        DeviceConfigurationPage* page = window->devicesPage();
        DiscoveredDeviceContainerWidget* list = page->getDiscoveredDeviceContainerWidget();

        DiscoverdDevice known = discovered("10.0.0.91", 80, "IPC-D3120-S");
        DiscoverdDevice fresh = discovered("10.0.0.92", 80, "IPC-D3120-S");
        // The address already in the file is left out of the list; only the new one is shown.
        page->slot_addDiscoveredDevice(known);
        page->slot_addDiscoveredDevice(fresh);
        QVERIFY(!list->GetDiscoveredDevice("10.0.0.91"));
        QVERIFY(list->GetDiscoveredDevice("10.0.0.92"));
        QCOMPARE(list->GetDeviceCount(), 1);

        // "Add" on the row, the dialog accepted: the row leaves the list.
        user.dialogSteps << ScriptedUser::accept({"New", QString(), "admin", "pw", QString()});
        // The row's own Add button opens the dialog; accepting it adds the device and takes the
        // row off the list.
        list->GetDiscoveredDevice("10.0.0.92")->addButton()->click();
        QCOMPARE(window->getDeviceConfigurations().size(), 2);
        QVERIFY(!list->GetDiscoveredDevice("10.0.0.92"));
        QCOMPARE(list->GetDeviceCount(), 0);
    }
};

QTEST_MAIN(TestDeviceTable)
#include "tst_devicetable.moc"
