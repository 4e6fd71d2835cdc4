// The device table file and the custom layouts file: exact bytes written,
// round trips, tolerant reading of damaged files, and saves that cannot
// complete.

#include <QtTest>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include "core/customlayoutsfile.h"
#include "core/devicetablefile.h"
#include "core/utilities.h"

#include "filesizelimit.h"
#include "permissionsbind.h"

namespace {

// File names handed to the loaders and savers. configPath joins them to the local configuration
// folder, and saveSample tells the two apart by comparing against kDeviceFile.
const char* const kDeviceFile = "device_configuration.xml";
const char* const kLayoutFile = "custom_layouts.xml";

// Returns an empty array when the file cannot be opened. A missing file therefore never equals a
// non-empty expected content, and comparisons against golden bytes fail rather than pass by
// accident.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Opening with Truncate drops whatever the file held before. Success needs the whole array
// written, so a short write makes the caller's QVERIFY fail instead of leaving a half fixture on
// disk.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// Reads a reference file from the test data folder of the source tree, whose root comes from a
// build-time macro. initTestCase checks that the device reference is not empty, so a wrong source
// path stops the run at once.
QByteArray GoldenFile(const char* name)
{
    return ReadAll(QStringLiteral(VELMORA_SOURCE_DIR) + "/tests/core/data/" + name);
}

// Two devices. The first fills every field the file keeps, plus a few it does not, so the round
// trip can show which are dropped. The second has only a token, so saving and reading it shows the
// defaults. Saving exactly these two must give the device golden file byte for byte.
QVector<DeviceConfiguration> SampleDevices()
{
    DeviceConfiguration first;
    // Holds angle brackets, an ampersand, double quotes and a non-ASCII letter, so the writer's
    // escaping and encoding both show in the golden bytes. damagedFileKeptAside expects this same
    // text back from the first entry.
    first.description = QStringLiteral("Front <door> & \"yard\" caf\u00e9");
    first.token = "3f2a9c1e-0d4b-4c55-9e61-7a8b9c0d1e2f";
    first.managementport = 8080;
    first.ddns_url = "cam.example.test";
    first.ip = "192.0.2.10";
    first.username = "admin";
    first.password = "p@ss:w/rd#1";
    first.device_ui_type = "camera_dome";
    first.macAddress = "00:11:22:33:44:55";
    first.deviceName = "IPC-Front";
    first.protocol = "lapi";
    first.serialnumber = "SN-0001";
    first.model = "IPC322LR3";
    // Not part of the file.
    first.version = "V1.2";
    // Like version, manufacturer and connectionState are not stored. After a load,
    // deviceTable_roundTrip expects both strings null and the state DeviceNotConnected.
    first.manufacturer = "Maker";
    first.connectionState = YVN::DeviceOnline;

    // Token only. After reading, its model must be empty, and every other field must read back as
    // it was written.
    DeviceConfiguration second;
    second.token = "dev-2";
    return { first, second };
}

// The first layout lists its cells out of grid order (grid 3, then grid 0) and has an ampersand in
// its name. The second has no cells. layouts_roundTrip relies on both the order and the empty cell
// list surviving the file.
QVector<YVN::CustomLayout> SampleLayouts()
{
    YVN::CustomLayout lobby;
    lobby.description = "Lobby & Hall";
    lobby.layoutId = 6;
    YVN::LayoutCell a;
    a.deviceId = "dev-1";
    a.videoSourceId = "1";
    a.mediaProfileIndex = 1;
    a.gridIndex = 3;
    YVN::LayoutCell b;
    b.deviceId = "dev-2";
    b.videoSourceId = "2";
    b.mediaProfileIndex = 0;
    b.gridIndex = 0;
    lobby.cells = { a, b };

    YVN::CustomLayout empty;
    empty.description = "Empty";
    empty.layoutId = 2;
    return { lobby, empty };
}

QByteArray Camera(const QByteArray& inner)
{
    return "<camera>" + inner + "</camera>";
}

// The declaration and line break match what the savers write: deviceTable_emptyTable expects
// exactly this prefix. Hand-built files therefore differ from saved ones only in their entries.
QByteArray Cameras(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cameras>" + inner + "</cameras>";
}

// Same prefix as Cameras, with the custom layouts root. Each reader rejects the other's root, as
// the "other root" rows check.
QByteArray Layouts(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<custom_layouts>" + inner + "</custom_layouts>";
}

} // namespace

// Every test works on files under a temporary HOME. init and cleanup give each test function an
// empty configuration folder of its own.
class TestConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceTable_goldenFile();
    void deviceTable_emptyTable();
    void deviceTable_roundTrip();
    void deviceTable_reader_data();
    void deviceTable_reader();
    void deviceTable_readerAppends();
    void deviceTable_whiteSpaceAsPlainText_data();
    void deviceTable_whiteSpaceAsPlainText();
    void deviceTable_failedReadLeavesVector_data();
    void deviceTable_failedReadLeavesVector();
    void deviceTable_unreadableFile();
    void damagedFileKeptAside_data();
    void damagedFileKeptAside();
    void textOutsideXml_data();
    void textOutsideXml();
    void textOutsideXmlIsNotWritten();
    void deviceTable_ownerOnly();
    void deviceTable_manyDevices();
    void deviceTable_writesKeepTheirOrder_data();
    void deviceTable_writesKeepTheirOrder();

    void layouts_goldenFile();
    void layouts_emptyList();
    void layouts_roundTrip();
    void layouts_reader_data();
    void layouts_reader();
    void layouts_failedRead_data();
    void layouts_failedRead();
    void layouts_nullNode();

    void save_readOnlyFolderKeepsPreviousFile_data();
    void save_readOnlyFolderKeepsPreviousFile();
    void save_fullDiskKeepsPreviousFile_data();
    void save_fullDiskKeepsPreviousFile();

private:
    // Only points into the temporary folder once initTestCase has set HOME and the application
    // names.
    QString configPath(const char* name) const { return YVN::GetLocalConfigPath() + "/" + name; }
    // Any name other than kDeviceFile saves the sample layouts.
    bool saveSample(const char* which);
    // Writes the bytes as the device table file and reads it into loaded.
    bool loadDeviceFile(const QByteArray& content, QVector<DeviceConfiguration>& loaded)
    {
        // Because of the short circuit, a failed write skips the load and returns false. Tests
        // then fail on the write, not on a stale file.
        return WriteAll(configPath(kDeviceFile), content)
               && DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, loaded);
    }

    // Lives as long as the test object, so HOME stays valid for every test function. It is deleted
    // with its contents when the object is destroyed.
    QTemporaryDir home;
};

// HOME must be redirected before the configuration path is first asked for. The startsWith check
// then makes sure that every removeRecursively in cleanup and in the tests stays inside the
// temporary folder.
void TestConfigFiles::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("YVN");
    QCoreApplication::setApplicationName("Velmora CMS");
    QVERIFY(YVN::GetLocalConfigPath().startsWith(home.path()));
    QVERIFY(!GoldenFile("device_configuration_golden.xml").isEmpty());
}

// cleanup deletes the folder after each test, so each test starts from an existing but empty
// folder.
void TestConfigFiles::init()
{
    QDir().mkpath(YVN::GetLocalConfigPath());
}

// Some tests leave the folder without write permission. Giving the owner read, write and execute
// back first lets removeRecursively delete the files inside it.
void TestConfigFiles::cleanup()
{
    QFile::setPermissions(YVN::GetLocalConfigPath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(YVN::GetLocalConfigPath()).removeRecursively();
}

// Takes copies of the samples because the save functions accept non-const vectors.
bool TestConfigFiles::saveSample(const char* which)
{
    if (qstrcmp(which, kDeviceFile) == 0) {
        QVector<DeviceConfiguration> devices = SampleDevices();
        return DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices);
    }
    QVector<YVN::CustomLayout> layouts = SampleLayouts();
    return YVN::SaveCustomLayouts(kLayoutFile, layouts);
}

// Starts from no folder at all, so the save itself must create it.
void TestConfigFiles::deviceTable_goldenFile()
{
    // Also creates the missing configuration folder.
    QDir(YVN::GetLocalConfigPath()).removeRecursively();
    QVERIFY(saveSample(kDeviceFile));
    // Comparing whole bytes pins the format down: element order, escaping, encoding and the lack
    // of a trailing line break.
    QCOMPARE(ReadAll(configPath(kDeviceFile)), GoldenFile("device_configuration_golden.xml"));
    // Nothing else is left behind in the folder.
    QCOMPARE(QDir(YVN::GetLocalConfigPath()).entryList(QDir::Files), QStringList { kDeviceFile });
}

// An empty table is written as a self-closing root. Loading that root succeeds and adds nothing,
// which keeps an empty table apart from a failed load, where LoadConfiguration returns false.
void TestConfigFiles::deviceTable_emptyTable()
{
    QVector<DeviceConfiguration> none;
    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, none));
    QCOMPARE(ReadAll(configPath(kDeviceFile)),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cameras/>"));

    QVector<DeviceConfiguration> loaded;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, loaded));
    QVERIFY(loaded.isEmpty());
}

// Every stored field must come back equal. Unstored fields must come back null or at their
// default. Whitespace-only strings must stay as they are.
void TestConfigFiles::deviceTable_roundTrip()
{
    QVector<DeviceConfiguration> devices = SampleDevices();
    // Text of white space only is kept as it was typed.
    devices[1].description = "   ";
    devices[1].username = " ";
    devices[1].password = " \t ";
    // Set only to show that the file does not keep it: after the load it is null, even though it
    // was set before the save.
    devices[1].device_service = "http://192.0.2.10/onvif/device_service";
    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices));

    QVector<DeviceConfiguration> loaded;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, loaded));
    QCOMPARE(loaded.size(), devices.size());
    for (int i = 0; i < devices.size(); ++i) {
        const DeviceConfiguration& in = devices.at(i);
        const DeviceConfiguration& out = loaded.at(i);
        QCOMPARE(out.description, in.description);
        QCOMPARE(out.token, in.token);
        QCOMPARE(out.managementport, in.managementport);
        QCOMPARE(out.ddns_url, in.ddns_url);
        QCOMPARE(out.ip, in.ip);
        QCOMPARE(out.username, in.username);
        QCOMPARE(out.password, in.password);
        QCOMPARE(out.device_ui_type, in.device_ui_type);
        QCOMPARE(out.macAddress, in.macAddress);
        QCOMPARE(out.deviceName, in.deviceName);
        QCOMPARE(out.protocol, in.protocol);
        QCOMPARE(out.serialnumber, in.serialnumber);
        QCOMPARE(out.model, in.model);
        // Not stored in the file.
        QVERIFY(out.device_service.isNull());
        QVERIFY(out.version.isNull());
        QVERIFY(out.manufacturer.isNull());
        QCOMPARE(out.connectionState, YVN::DeviceNotConnected);
    }
    // The second sample device never set model, and an absent value reads back as an empty string.
    QVERIFY(loaded.at(1).model.isEmpty());

    // Reading and writing again changes nothing.
    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, loaded));
    // Holds the bytes of the second save. Loading and saving once more must reproduce them
    // exactly, so one pass through the file reaches a fixed form.
    const QByteArray written = ReadAll(configPath(kDeviceFile));
    QVector<DeviceConfiguration> again;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, again));
    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, again));
    QCOMPARE(ReadAll(configPath(kDeviceFile)), written);
}

// Each row is a device file as it might be found on disk, with the expected list of tokens and
// three fields of the first device. When no device is expected, the last three columns are not
// checked.
void TestConfigFiles::deviceTable_reader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QString>("protocol");   // of the first device
    QTest::addColumn<int>("port");           // of the first device
    QTest::addColumn<QString>("ip");         // of the first device

    // Entry a sets every checked field. Entry b has only a token, so b shows the defaults.
    const QByteArray a = Camera("<token>a</token><ip>10.0.0.1</ip><managementport>81</managementport>"
                                "<protocol>isapi</protocol><description>Caf\xc3\xa9 \xc3\x98st</description>");
    const QByteArray b = Camera("<token>b</token>");

    QTest::newRow("written form") << Cameras(a + b) << QStringList { "a", "b" } << "isapi" << 81 << "10.0.0.1";
    // communicationProtocol is read as protocol. With no management port in the entry, the port
    // takes its default of 80.
    QTest::newRow("protocol alias")
        << Cameras(Camera("<token>a</token><communicationProtocol>lapi</communicationProtocol>"))
        << QStringList { "a" } << "lapi" << 80 << "";
    // Element names must match in case. The wrongly cased ones are skipped, so protocol, port and
    // ip keep their defaults: onvif, 80 and empty.
    QTest::newRow("names in wrong case are ignored")
        << Cameras(Camera("<token>a</token><IP>10.0.0.1</IP><Protocol>lapi</Protocol>"
                          "<ManagementPort>81</ManagementPort>"))
        << QStringList { "a" } << "onvif" << 80 << "";
    // A port that does not parse becomes 0, while a missing port stays 80. The conversion result
    // replaces the default even when the conversion fails.
    QTest::newRow("port not a number")
        << Cameras(Camera("<token>a</token><managementport>abc</managementport>") + b)
        << QStringList { "a", "b" } << "onvif" << 0 << "";
    QTest::newRow("port missing") << Cameras(b) << QStringList { "b" } << "onvif" << 80 << "";
    // A repeated element overwrites the earlier value, so the second protocol wins.
    QTest::newRow("later element wins")
        << Cameras(Camera("<token>a</token><protocol>lapi</protocol><protocol>isapi</protocol>"))
        << QStringList { "a" } << "isapi" << 80 << "";
    // The token inside mediaprofiles must not replace the device token. A device_service element
    // in the file is not read either: the reader test expects it null.
    QTest::newRow("unknown elements and mediaprofiles ignored")
        << Cameras(Camera("<token>a</token><mediaprofiles><profile><token>x</token></profile></mediaprofiles>"
                          "<colour>red</colour><!-- note --><device_service>http://x/</device_service>"))
        << QStringList { "a" } << "onvif" << 80 << "";
    QTest::newRow("elements in any order")
        << Cameras(Camera("<protocol>lapi</protocol><ip>10.0.0.2</ip><token>a</token>"))
        << QStringList { "a" } << "lapi" << 80 << "10.0.0.2";
    // Entries without content no longer end the reading.
    QTest::newRow("comment between entries")
        << Cameras(a + "<!-- removed device -->" + b) << QStringList { "a", "b" } << "isapi" << 81 << "10.0.0.1";
    QTest::newRow("empty element between entries")
        << Cameras(a + "<camera/>" + b + "<camera></camera>") << QStringList { "a", "b" } << "isapi" << 81
        << "10.0.0.1";
    QTest::newRow("stray text between entries")
        << Cameras(a + "stray" + b) << QStringList { "a", "b" } << "isapi" << 81 << "10.0.0.1";
    // Of a damaged file, the complete entries before the damage are read.
    const QByteArray whole = Cameras(a + b);
    // Cutting just before b's token leaves b unfinished. Only a, which is complete, is read, and
    // the load still reports success.
    QTest::newRow("truncated file")
        << whole.left(whole.indexOf("<token>b")) << QStringList { "a" } << "isapi" << 81 << "10.0.0.1";
    // The declaration and line break take 39 bytes, and the root's start tag brings that to 48.
    // The cut at 50 leaves only the first two characters of the end tag. The load succeeds with no
    // devices.
    QTest::newRow("truncated after the root")
        << Cameras("").left(50) << QStringList {} << "" << 0 << "";
    // The bare ampersand breaks the XML inside entry c. Reading stops there, so c and the
    // following b are lost, while a before it is kept.
    QTest::newRow("unescaped markup in the middle")
        << Cameras(a + Camera("<token>c</token><description>A & B</description>") + b) << QStringList { "a" }
        << "isapi" << 81 << "10.0.0.1";
    // A second root after the complete document is ignored. Both entries before it are read.
    QTest::newRow("garbage after the root")
        << Cameras(a + b) + "<cameras>" << QStringList { "a", "b" } << "isapi" << 81 << "10.0.0.1";
    // An empty first camera is skipped rather than added as a blank device, so b comes first.
    QTest::newRow("first entry empty")
        << Cameras("<camera/>" + b) << QStringList { "b" } << "onvif" << 80 << "";
}

// Every row, damaged ones included, must load successfully. Only the contents differ.
void TestConfigFiles::deviceTable_reader()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, tokens);
    QFETCH(QString, protocol);
    QFETCH(int, port);
    QFETCH(QString, ip);

    QVector<DeviceConfiguration> loaded;
    QVERIFY(loadDeviceFile(content, loaded));
    QStringList loadedTokens;
    for (const DeviceConfiguration& device : loaded)
        loadedTokens << device.token;
    QCOMPARE(loadedTokens, tokens);
    // Without this return, first() would be called on an empty vector for the rows that expect no
    // devices.
    if (loaded.isEmpty())
        return;
    QCOMPARE(loaded.first().protocol, protocol);
    QCOMPARE(loaded.first().managementport, port);
    QCOMPARE(loaded.first().ip, ip);
    // No row writes device_ui_type, so this is the reader's default for a device that has none.
    QCOMPARE(loaded.first().device_ui_type, QString("camera_bullet"));
    QVERIFY(loaded.first().device_service.isNull());
}

// Each row's last device has token a. The columns hold the username and password that must come
// back unchanged, both after the load and after a save and reload.
void TestConfigFiles::deviceTable_whiteSpaceAsPlainText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("username"); // of the last device
    QTest::addColumn<QString>("password");

    const QByteArray other = Camera("<token>o</token><username>op</username><password>pw</password>");
    QTest::newRow("spaces") << Cameras(Camera("<token>a</token><username>admin</username><password>   </password>"))
                            << "admin" << "   ";
    // A line break and spaces between two entries are text between elements. They must not affect
    // either entry, while the whitespace inside a's fields is kept.
    QTest::newRow("tab and line break")
        << Cameras(other + "\n  " + Camera("<token>a</token><username> \t </username><password>\n \n</password>"))
        << " \t " << "\n \n";
    QTest::newRow("no-break spaces")
        << Cameras(Camera("<token>a</token><username>u</username><password>\xc2\xa0\xc2\xa0</password>")) << "u"
        << QString::fromUtf8("\xc2\xa0\xc2\xa0");
    // Character references for a space and a tab are resolved while reading, and the resulting
    // whitespace is kept.
    QTest::newRow("character references")
        << Cameras(Camera("<token>a</token><username>u</username><password>&#32;&#9;</password>")) << "u" << " \t";
    QTest::newRow("written as CDATA")
        << Cameras(Camera("<token>a</token><username>u</username><password><![CDATA[  ]]></password>")) << "u"
        << "  ";
    QTest::newRow("empty") << Cameras(Camera("<token>a</token><username></username><password/>")) << "" << "";
    // A file saved as UTF-16 by an editor: no byte stands as in UTF-8.
    const QString utf16Text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<cameras>")
                              + QString::fromLatin1(Camera("<token>a</token><username>u</username><password>  </password>"))
                              + QStringLiteral("</cameras>");
    // Builds the file by hand as little-endian UTF-16: a byte-order mark, then each character's
    // low byte followed by its high byte. Reading it needs the declared encoding to be honoured,
    // not byte-wise UTF-8.
    QByteArray utf16("\xff\xfe");
    for (const QChar c : utf16Text)
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-16") << utf16 << "u" << "  ";
    // Of a damaged file, the entries before the damage keep theirs.
    const QByteArray whole = Cameras(other + Camera("<token>a</token><username>u</username><password>  </password>")
                                     + Camera("<token>b</token>"));
    // Cut before b's token. Entries other and a are complete, and a's two-space password must
    // still come back as two spaces.
    QTest::newRow("damaged file") << whole.left(whole.indexOf("<token>b")) << "u" << "  ";
}

// A login of white space only stored as plain text (as earlier versions
// wrote it, or typed into the file by hand) is read as it stands and
// survives the next save.
void TestConfigFiles::deviceTable_whiteSpaceAsPlainText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, username);
    QFETCH(QString, password);

    QVector<DeviceConfiguration> loaded;
    QVERIFY(loadDeviceFile(content, loaded));
    QVERIFY(!loaded.isEmpty());
    QCOMPARE(loaded.last().token, QString("a"));
    QCOMPARE(loaded.last().username, username);
    QCOMPARE(loaded.last().password, password);
    // Only the rows that begin with entry other have two devices. For them, the other device's
    // password must be untouched by a's whitespace handling.
    if (loaded.size() > 1)
        QCOMPARE(loaded.first().password, QString("pw"));

    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, loaded));
    QVector<DeviceConfiguration> again;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, again));
    QCOMPARE(again.size(), loaded.size());
    QCOMPARE(again.last().username, username);
    QCOMPARE(again.last().password, password);
}

// A load appends to the vector instead of replacing it. One existing device plus the two saved
// ones gives 3, with the existing one still first.
void TestConfigFiles::deviceTable_readerAppends()
{
    QVERIFY(saveSample(kDeviceFile));
    DeviceConfiguration existing;
    existing.token = "existing";
    QVector<DeviceConfiguration> devices { existing };
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, devices));
    QCOMPARE(devices.size(), 3);
    QCOMPARE(devices.at(0).token, QString("existing"));
    QCOMPARE(devices.at(2).token, QString("dev-2"));
}

// A null array means no file is written. The empty-file row writes a file of zero bytes, which is
// a different case from a missing file.
void TestConfigFiles::deviceTable_failedReadLeavesVector_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    const QByteArray full = GoldenFile("device_configuration_golden.xml");
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not XML") << QByteArray("camera,token\nx,y\n");
    // Twenty bytes end inside the XML declaration, so nothing can be parsed.
    QTest::newRow("cut off in the declaration") << full.left(20);
    QTest::newRow("empty file") << QByteArray("");
    // Replacing "cameras>" changes both the start and end tags. The document stays well formed,
    // and only the root's case is wrong.
    QTest::newRow("root in wrong case") << QByteArray(full).replace("cameras>", "Cameras>");
    QTest::newRow("other root") << Layouts("");
}

// A failed load returns false and leaves the vector exactly as it was: one device with token
// existing.
void TestConfigFiles::deviceTable_failedReadLeavesVector()
{
    QFETCH(QByteArray, content);
    if (!content.isNull())
        QVERIFY(WriteAll(configPath(kDeviceFile), content));
    DeviceConfiguration existing;
    existing.token = "existing";
    QVector<DeviceConfiguration> devices { existing };
    QVERIFY(!DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, devices));
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().token, QString("existing"));
}

// The saved file has every permission bit cleared.
void TestConfigFiles::deviceTable_unreadableFile()
{
    QVERIFY(saveSample(kDeviceFile));
    QVERIFY(QFile::setPermissions(configPath(kDeviceFile), QFileDevice::Permissions()));
    PermissionsBind bind;
    QVERIFY(bind.active);
    QFile probe(configPath(kDeviceFile));
    // The probe makes sure the file really cannot be opened in this environment. If it can, the
    // test stops with this message instead of judging the loader.
    QVERIFY2(!probe.open(QIODevice::ReadOnly), "the mode bits do not bind this test");
    QVector<DeviceConfiguration> devices;
    QVERIFY(!DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, devices));
    QVERIFY(devices.isEmpty());
}

// entries is the size the load must report, or -1 when it must fail. A cut-off file and one with
// runaway nesting still give their first entry. A wrong root or text before the root gives
// nothing. Only device table copies are checked for owner-only permissions.
void TestConfigFiles::damagedFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("golden");
    QTest::addColumn<bool>("ownerOnly");
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<int>("entries"); // -1: the load fails
    for (const char* damage : {"cut off", "misnamed root", "garbage before the root", "nested without end"}) {
        const int entries = qstrcmp(damage, "cut off") == 0 || qstrcmp(damage, "nested without end") == 0 ? 1 : -1;
        QTest::addRow("device table, %s", damage) << QByteArray(kDeviceFile)
                                                 << QByteArray("device_configuration_golden.xml") << true
                                                 << QByteArray(damage) << entries;
        QTest::addRow("custom layouts, %s", damage) << QByteArray(kLayoutFile)
                                                   << QByteArray("custom_layouts_golden.xml") << false
                                                   << QByteArray(damage) << entries;
    }
}

// A damaged file must be copied aside once, under its own name plus a suffix ending in ".damaged",
// holding exactly the damaged bytes.
void TestConfigFiles::damagedFileKeptAside()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, golden);
    QFETCH(bool, ownerOnly);
    QFETCH(QByteArray, damage);
    QFETCH(int, entries);

    const QByteArray full = GoldenFile(golden.constData());
    QByteArray damaged;
    if (damage == "cut off") {
        // Cut off in its second entry, as a crash during an old-style save leaves it.
        damaged = full.left(full.lastIndexOf("<description>") + 20);
    } else if (damage == "misnamed root") {
        const QByteArray root = file == kDeviceFile ? "cameras" : "custom_layouts";
        // Both tags get the same suffix, so the XML stays well formed, but the root name no longer
        // matches and the load fails.
        damaged = QByteArray(full).replace("<" + root + ">", "<" + root + "x>").replace("</" + root + ">",
                                                                                         "</" + root + "x>");
    } else if (damage == "nested without end") {
        // Megabytes of nesting in the second entry: it would take the
        // reader's whole stack.
        damaged = QByteArray(full).insert(full.lastIndexOf("<description>"), QByteArray("<x>").repeated(300000));
    } else {
        // Searching from position 5 skips the "<" that opens the declaration and finds the root's
        // start tag. The text is inserted before the root, which makes the document not well
        // formed.
        damaged = QByteArray(full).insert(full.indexOf("<", 5), "garbage ");
    }
    QVERIFY(WriteAll(configPath(file.constData()), damaged));

    // Loaded twice: the same damaged file is kept once.
    for (int load = 0; load < 2; ++load) {
        int loadedEntries = -1;
        if (file == kDeviceFile) {
            QVector<DeviceConfiguration> devices;
            if (DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, devices)) {
                loadedEntries = devices.size();
                // Checked only when the load succeeds: the first entry before the damage must be
                // complete, including its escaped description.
                QCOMPARE(devices.first().description, QStringLiteral("Front <door> & \"yard\" caf\u00e9"));
                QCOMPARE(devices.first().model, QString("IPC322LR3"));
            }
        } else {
            QVector<YVN::CustomLayout> layouts;
            if (YVN::LoadCustomLayouts(kLayoutFile, layouts)) {
                loadedEntries = layouts.size();
                // The first sample layout has two cells, and they must survive the damage that
                // comes later in the file.
                QCOMPARE(layouts.first().cells.size(), 2);
            }
        }
        QCOMPARE(loadedEntries, entries);
    }

    const QStringList copies = QDir(YVN::GetLocalConfigPath())
                                   .entryList(QStringList { QString(file) + ".*.damaged" }, QDir::Files);
    // Exactly one copy, even though the damaged file was loaded twice.
    QCOMPARE(copies.size(), 1);
    const QString copy = YVN::GetLocalConfigPath() + "/" + copies.first();
    QCOMPARE(ReadAll(copy), damaged);
    // Only the device table copy must be unreadable by group and others. Layout copies are not
    // checked.
    if (ownerOnly) {
        QCOMPARE(QFileInfo(copy).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
}

// Text that XML does not allow, as QDomDocument reads it from a file, is
// left out on reading, so that the next save can write the table again.
void TestConfigFiles::textOutsideXml_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text"); // as it stands in the file, between "a" and "b"
    // The first three rows are character references that XML does not allow. The last two are such
    // bytes written raw into the file.
    const QList<QPair<const char*, QByteArray>> texts = {
        {"control character reference", "&#1;"},
        {"non-character reference", "&#xFFFE;"},
        {"lone surrogate reference", "&#xD800;"},
        {"raw control character", "\x01\x1f"},
        {"raw escape and vertical tab", "\x1b\x0b"},
    };
    for (const auto& text : texts) {
        QTest::addRow("device table, %s", text.first) << QByteArray(kDeviceFile) << text.second;
        QTest::addRow("custom layouts, %s", text.first) << QByteArray(kLayoutFile) << text.second;
    }
}

void TestConfigFiles::textOutsideXml()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    // Each row expects "ab": the disallowed characters are dropped, and the letters on both sides
    // are kept.
    const QByteArray value = "a" + text + "b";

    if (file == kDeviceFile) {
        QVERIFY(WriteAll(configPath(kDeviceFile),
                         Cameras(Camera("<token>t1</token><deviceName>" + value + "</deviceName><password>"
                                        + value + "</password>"))));
        QVector<DeviceConfiguration> devices;
        QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, devices));
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].deviceName, QString("ab"));
        QCOMPARE(devices[0].password, QString("ab"));
        // The file saved from what was read must load again, so the dropped characters do not come
        // back in a form the reader rejects.
        QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices));
        QVector<DeviceConfiguration> again;
        QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, again));
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].deviceName, QString("ab"));
    } else {
        QVERIFY(WriteAll(configPath(kLayoutFile),
                         Layouts("<layout><description>" + value + "</description><layout_cells><layout_cell>"
                                 "<deviceId>" + value + "</deviceId></layout_cell></layout_cells></layout>")));
        QVector<YVN::CustomLayout> layouts;
        QVERIFY(YVN::LoadCustomLayouts(kLayoutFile, layouts));
        QCOMPARE(layouts.size(), 1);
        QCOMPARE(layouts[0].description, QString("ab"));
        QCOMPARE(layouts[0].cells.value(0).deviceId, QString("ab"));
        QVERIFY(YVN::SaveCustomLayouts(kLayoutFile, layouts));
        QVector<YVN::CustomLayout> again;
        QVERIFY(YVN::LoadCustomLayouts(kLayoutFile, again));
        QCOMPARE(again.value(0).description, QString("ab"));
    }
}

// Records that hold such text in memory (a device's answer, a pasted name)
// are still written: the characters are left out.
void TestConfigFiles::textOutsideXmlIsNotWritten()
{
    // Holds a control character, a lone high surrogate and the non-character U+FFFF. All three
    // must be dropped on saving, which leaves "Gate cam".
    const QString bad = QString("Gate") + QChar(0x1) + QChar(0xD800) + " cam" + QChar(0xFFFF);
    QVector<DeviceConfiguration> devices = SampleDevices();
    devices[0].deviceName = bad;
    devices[1].model = bad;
    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices));
    QVector<DeviceConfiguration> loaded;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, loaded));
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[0].deviceName, QString("Gate cam"));
    QCOMPARE(loaded[1].model, QString("Gate cam"));
    // Dropping disallowed characters must not touch the markup characters in the first
    // description, which stay escaped and come back unchanged.
    QCOMPARE(loaded[0].description, devices[0].description);

    QVector<YVN::CustomLayout> layouts = SampleLayouts();
    layouts[0].description = bad;
    QVERIFY(YVN::SaveCustomLayouts(kLayoutFile, layouts));
    QVector<YVN::CustomLayout> loadedLayouts;
    QVERIFY(YVN::LoadCustomLayouts(kLayoutFile, loadedLayouts));
    QCOMPARE(loadedLayouts.value(0).description, QString("Gate cam"));
    QCOMPARE(loadedLayouts.value(1).description, QString("Empty"));
}

void TestConfigFiles::deviceTable_ownerOnly()
{
    // Owner read and write, with no execute and nothing for group or others.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The User bits describe the current user and repeat the owner bits here. Masking them off
    // leaves only the owner, group and other bits to compare.
    const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser
                                              | QFileDevice::ExeUser;
    QVERIFY(saveSample(kDeviceFile));
    QCOMPARE(QFileInfo(configPath(kDeviceFile)).permissions() & ~userBits, ownerOnly);

    // A file that others could read is restricted at the next save.
    QVERIFY(QFile::setPermissions(configPath(kDeviceFile), ownerOnly | QFileDevice::ReadGroup
                                                               | QFileDevice::ReadOther));
    // The new save must take these bits away again, not keep the file's current mode.
    QVERIFY(saveSample(kDeviceFile));
    QCOMPARE(QFileInfo(configPath(kDeviceFile)).permissions() & ~userBits, ownerOnly);
}

// Ten thousand devices must be written and read back in full, in order.
void TestConfigFiles::deviceTable_manyDevices()
{
    QVector<DeviceConfiguration> devices;
    devices.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        DeviceConfiguration device;
        device.token = QString::number(i);
        device.ip = QString("10.0.%1.%2").arg(i / 256).arg(i % 256);
        devices.append(device);
    }
    QVERIFY(DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices));
    QVector<DeviceConfiguration> loaded;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, loaded));
    QCOMPARE(loaded.size(), 10000);
    QCOMPARE(loaded.last().token, QString("9999"));
    // For i = 9999, i / 256 is 39 and i % 256 is 15, which gives the last two parts of the
    // expected string.
    QCOMPARE(loaded.last().ip, QString("10.0.39.15"));
}

// Two writes of the table, each here or on a thread of its own: the file
// ends with the later one whole, however the earlier one's thread runs. The
// earlier table is large, so that written on its own it would end last.
void TestConfigFiles::deviceTable_writesKeepTheirOrder_data()
{
    QTest::addColumn<bool>("earlierInBackground");
    QTest::addColumn<bool>("laterInBackground");
    QTest::newRow("in the background, then here") << true << false;
    QTest::newRow("both in the background") << true << true;
    QTest::newRow("here, then in the background") << false << true;
}

void TestConfigFiles::deviceTable_writesKeepTheirOrder()
{
    QFETCH(bool, earlierInBackground);
    QFETCH(bool, laterInBackground);
    QVector<DeviceConfiguration> earlier;
    // Twenty thousand entries make the earlier write take longer. If the writes ran in any order,
    // the earlier one would end last and leave the wrong table in the file.
    for (int i = 0; i < 20000; ++i) {
        DeviceConfiguration device;
        device.token = QString::number(i);
        earlier.append(device);
    }
    QVector<DeviceConfiguration> later = SampleDevices();

    // What every write answered, in the order the answers came.
    QList<bool> results;
    QMutex resultsLock;
    // A foreground save returns a default future, which is not valid. The waits below check
    // valid() before waiting on it.
    const auto save = [&](QVector<DeviceConfiguration>& devices, bool inBackground) {
        if (!inBackground) {
            results << DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices);
            return std::future<void>();
        }
        return DeviceConfigurationLoader::SaveConfigurationInBackground(kDeviceFile, devices, [&](bool written) {
            QMutexLocker lock(&resultsLock);
            results << written;
        });
    };
    std::future<void> first = save(earlier, earlierInBackground);
    std::future<void> second = save(later, laterInBackground);
    if (first.valid())
        first.wait();
    if (second.valid())
        second.wait();

    // Both writes must report success. A write that is overtaken still answers true, not false.
    QCOMPARE(results, QList<bool>({true, true}));
    QVector<DeviceConfiguration> loaded;
    QVERIFY(DeviceConfigurationLoader::LoadConfiguration(kDeviceFile, loaded));
    // Size 2 rather than 20000 shows that the later table, not the earlier one, is what the file
    // ends with.
    QCOMPARE(loaded.size(), later.size());
    QCOMPARE(loaded.first().token, later.first().token);
    QCOMPARE(loaded.first().password, later.first().password);
    QCOMPARE(loaded.last().token, later.last().token);
}

// As for the device table: starts without a folder, must match the golden bytes and must leave no
// other file behind.
void TestConfigFiles::layouts_goldenFile()
{
    QDir(YVN::GetLocalConfigPath()).removeRecursively();
    QVERIFY(saveSample(kLayoutFile));
    QCOMPARE(ReadAll(configPath(kLayoutFile)), GoldenFile("custom_layouts_golden.xml"));
    QCOMPARE(QDir(YVN::GetLocalConfigPath()).entryList(QDir::Files), QStringList { kLayoutFile });
}

// An empty list is written as a self-closing root and loads as success with nothing added.
void TestConfigFiles::layouts_emptyList()
{
    QVector<YVN::CustomLayout> none;
    QVERIFY(YVN::SaveCustomLayouts(kLayoutFile, none));
    QCOMPARE(ReadAll(configPath(kLayoutFile)),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<custom_layouts/>"));
    QVector<YVN::CustomLayout> loaded;
    QVERIFY(YVN::LoadCustomLayouts(kLayoutFile, loaded));
    QVERIFY(loaded.isEmpty());
}

// Loading appends after the existing layout, so sample i is at index i + 1.
void TestConfigFiles::layouts_roundTrip()
{
    QVERIFY(saveSample(kLayoutFile));
    YVN::CustomLayout existing;
    existing.description = "existing";
    QVector<YVN::CustomLayout> loaded { existing };
    QVERIFY(YVN::LoadCustomLayouts(kLayoutFile, loaded));

    const QVector<YVN::CustomLayout> sample = SampleLayouts();
    QCOMPARE(loaded.size(), 3);
    QCOMPARE(loaded.at(0).description, QString("existing"));
    for (int i = 0; i < sample.size(); ++i) {
        const YVN::CustomLayout& out = loaded.at(i + 1);
        QCOMPARE(out.description, sample.at(i).description);
        QCOMPARE(out.layoutId, sample.at(i).layoutId);
        QCOMPARE(out.cells.size(), sample.at(i).cells.size());
        for (int c = 0; c < out.cells.size(); ++c) {
            QCOMPARE(out.cells.at(c).deviceId, sample.at(i).cells.at(c).deviceId);
            QCOMPARE(out.cells.at(c).videoSourceId, sample.at(i).cells.at(c).videoSourceId);
            QCOMPARE(out.cells.at(c).mediaProfileIndex, sample.at(i).cells.at(c).mediaProfileIndex);
            QCOMPARE(out.cells.at(c).gridIndex, sample.at(i).cells.at(c).gridIndex);
        }
    }
    // Cells keep their recorded order, not grid order.
    QCOMPARE(loaded.at(1).cells.at(0).gridIndex, 3);
    QCOMPARE(loaded.at(1).cells.at(1).gridIndex, 0);

    // Removing the existing layout leaves exactly what was read. Saving it must reproduce the
    // golden bytes, so a read and a save change nothing.
    loaded.removeFirst();
    QVERIFY(YVN::SaveCustomLayouts(kLayoutFile, loaded));
    QCOMPARE(ReadAll(configPath(kLayoutFile)), GoldenFile("custom_layouts_golden.xml"));
}

// A cell is written as its device, source, media profile index and grid index joined by slashes. A
// missing string shows as nothing between two slashes.
void TestConfigFiles::layouts_reader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");  // description of each layout
    QTest::addColumn<QList<int>>("ids");     // layoutId of each layout
    QTest::addColumn<QStringList>("cells");  // first layout: "device/source/stream/grid"

    const QByteArray cellA = "<layout_cell><deviceId>d1</deviceId><videoSourceId>s1</videoSourceId>"
                             "<mediaProfileIndex>1</mediaProfileIndex><gridIndex>3</gridIndex></layout_cell>";
    const QByteArray first = "<layout><description>One</description><layoutId>4</layoutId><layout_cells>"
                             + cellA + "</layout_cells></layout>";
    const QByteArray second = "<layout><description>Two</description><layoutId>7</layoutId></layout>";

    QTest::newRow("written form") << Layouts(first + second) << QStringList { "One", "Two" }
                                  << QList<int> { 4, 7 } << QStringList { "d1/s1/1/3" };
    // A missing mediaProfileIndex reads as 0.
    QTest::newRow("cell without mediaProfileIndex")
        << Layouts("<layout><layout_cells><layout_cell><deviceId>d</deviceId><videoSourceId>s</videoSourceId>"
                   "<gridIndex>2</gridIndex></layout_cell></layout_cells></layout>")
        << QStringList { "" } << QList<int> { 0 } << QStringList { "d/s/0/2" };
    // In a cell, the first of two repeated fields is kept, so the grid index is 5. This is the
    // opposite of layout-level fields, where the later one wins.
    QTest::newRow("first of repeated cell fields")
        << Layouts("<layout><layout_cells><layout_cell><gridIndex>5</gridIndex><gridIndex>6</gridIndex>"
                   "</layout_cell></layout_cells></layout>")
        << QStringList { "" } << QList<int> { 0 } << QStringList { "//0/5" };
    QTest::newRow("comment inside layout_cells adds nothing")
        << Layouts("<layout><description>C</description><layout_cells><!-- x -->" + cellA
                   + "</layout_cells></layout>")
        << QStringList { "C" } << QList<int> { 0 } << QStringList { "d1/s1/1/3" };
    // Any element inside layout_cells adds a cell, but a cell that is not named layout_cell gets
    // no fields read. It comes out with all defaults, grid 0 rather than 4.
    QTest::newRow("other element inside layout_cells is an empty cell")
        << Layouts("<layout><layout_cells><cell><gridIndex>4</gridIndex></cell>" + cellA
                   + "</layout_cells></layout>")
        << QStringList { "" } << QList<int> { 0 } << QStringList { "//0/0", "d1/s1/1/3" };
    // An empty layout_cells that comes first does not stop the fields after it from being read.
    QTest::newRow("empty layout_cells before description")
        << Layouts("<layout><layout_cells/><description>Kept</description><layoutId>3</layoutId></layout>")
        << QStringList { "Kept" } << QList<int> { 3 } << QStringList {};
    // Cells from every layout_cells element are collected into one list, in order.
    QTest::newRow("several layout_cells add up")
        << Layouts("<layout><layout_cells>" + cellA + "</layout_cells><layout_cells>" + cellA
                   + "</layout_cells></layout>")
        << QStringList { "" } << QList<int> { 0 } << QStringList { "d1/s1/1/3", "d1/s1/1/3" };
    QTest::newRow("later description and id win")
        << Layouts("<layout><description>A</description><layoutId>1</layoutId>"
                   "<description>B</description><layoutId>9</layoutId></layout>")
        << QStringList { "B" } << QList<int> { 9 } << QStringList {};
    // Wrongly cased names are skipped, cells included. The correctly named layoutId that follows
    // is still read, which gives 2.
    QTest::newRow("names in wrong case are ignored")
        << Layouts("<layout><Description>X</Description><layoutid>5</layoutid><LAYOUT_CELLS>" + cellA
                   + "</LAYOUT_CELLS><layoutId>2</layoutId></layout>")
        << QStringList { "" } << QList<int> { 2 } << QStringList {};
    // A layoutId or mediaProfileIndex that does not parse reads as 0. A negative grid index is
    // kept.
    QTest::newRow("numbers that are not numbers")
        << Layouts("<layout><layoutId>six</layoutId><layout_cells><layout_cell><mediaProfileIndex>x"
                   "</mediaProfileIndex><gridIndex>-1</gridIndex></layout_cell></layout_cells></layout>")
        << QStringList { "" } << QList<int> { 0 } << QStringList { "//0/-1" };
    // No range check is made while reading: 99 and 1000 come back as written.
    QTest::newRow("out-of-range values kept as read")
        << Layouts("<layout><layoutId>99</layoutId><layout_cells><layout_cell><gridIndex>1000</gridIndex>"
                   "</layout_cell></layout_cells></layout>")
        << QStringList { "" } << QList<int> { 99 } << QStringList { "//0/1000" };
    // Entries without content no longer end the reading.
    QTest::newRow("empty element between layouts")
        << Layouts(first + "<layout/>" + second) << QStringList { "One", "Two" } << QList<int> { 4, 7 }
        << QStringList { "d1/s1/1/3" };
    const QByteArray whole = Layouts(first + second);
    // The cut falls 10 characters into the second layout's description tag. Only the first layout,
    // complete with its cell, is read.
    QTest::newRow("truncated file")
        << whole.left(whole.indexOf("<description>Two") + 10) << QStringList { "One" } << QList<int> { 4 }
        << QStringList { "d1/s1/1/3" };
    // The bare ampersand stops the reading in the middle layout. That layout and the one after it
    // are lost.
    QTest::newRow("unescaped markup in the middle")
        << Layouts(first + "<layout><description>A & B</description></layout>" + second)
        << QStringList { "One" } << QList<int> { 4 } << QStringList { "d1/s1/1/3" };
    QTest::newRow("comment between layouts")
        << Layouts(first + "<!-- gone -->" + second) << QStringList { "One", "Two" } << QList<int> { 4, 7 }
        << QStringList { "d1/s1/1/3" };
}

// The file is written by hand and must load successfully. Names and ids are compared for every
// layout, cells only for the first.
void TestConfigFiles::layouts_reader()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, cells);

    QVERIFY(WriteAll(configPath(kLayoutFile), content));
    QVector<YVN::CustomLayout> loaded;
    QVERIFY(YVN::LoadCustomLayouts(kLayoutFile, loaded));
    QStringList loadedNames;
    QList<int> loadedIds;
    for (const YVN::CustomLayout& layout : loaded) {
        loadedNames << layout.description;
        loadedIds << layout.layoutId;
    }
    QCOMPARE(loadedNames, names);
    QCOMPARE(loadedIds, ids);
    QStringList loadedCells;
    // Every row expects at least one layout, and first() below needs one.
    QVERIFY(!loaded.isEmpty());
    for (const YVN::LayoutCell& cell : loaded.first().cells) {
        // The two strings fill %1 and %2 in a single arg call. The two integers follow in separate
        // calls.
        loadedCells << QString("%1/%2/%3/%4")
                           .arg(cell.deviceId, cell.videoSourceId)
                           .arg(cell.mediaProfileIndex)
                           .arg(cell.gridIndex);
    }
    QCOMPARE(loadedCells, cells);
}

// A null array means no file is written at all.
void TestConfigFiles::layouts_failedRead_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    const QByteArray full = GoldenFile("custom_layouts_golden.xml");
    QTest::newRow("missing file") << QByteArray();
    // Thirty bytes stop inside the declaration, before any root.
    QTest::newRow("cut off before the root") << full.left(30);
    QTest::newRow("not XML") << QByteArray("\x01\x02garbage");
    QTest::newRow("root in wrong case") << QByteArray(full).replace("custom_layouts>", "Custom_Layouts>");
    // A file with the device table root is not a layouts file, so the load fails.
    QTest::newRow("other root") << Cameras("");
}

// A failed load must return false and leave the one existing layout in place.
void TestConfigFiles::layouts_failedRead()
{
    QFETCH(QByteArray, content);
    if (!content.isNull())
        QVERIFY(WriteAll(configPath(kLayoutFile), content));
    YVN::CustomLayout existing;
    existing.description = "existing";
    QVector<YVN::CustomLayout> layouts { existing };
    QVERIFY(!YVN::LoadCustomLayouts(kLayoutFile, layouts));
    QCOMPARE(layouts.size(), 1);
}

// Both a null node and a layout element with no children must return false. The layout passed in
// must still hold a null description and id 0 afterwards.
void TestConfigFiles::layouts_nullNode()
{
    YVN::CustomLayout layout;
    QVERIFY(!YVN::LoadCustomLayout_fromNode(nullptr, layout));
    QDomDocument document;
    QDomNode empty = document.createElement("layout");
    QVERIFY(!YVN::LoadCustomLayout_fromNode(&empty, layout));
    QVERIFY(layout.description.isNull());
    QCOMPARE(layout.layoutId, 0);
}

void TestConfigFiles::save_readOnlyFolderKeepsPreviousFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("device table") << QByteArray(kDeviceFile);
    QTest::newRow("custom layouts") << QByteArray(kLayoutFile);
}

// The save must fail when the folder takes no new files, and the file already there must keep its
// bytes.
void TestConfigFiles::save_readOnlyFolderKeepsPreviousFile()
{
    QFETCH(QByteArray, file);
    QVERIFY(saveSample(file.constData()));
    const QByteArray before = ReadAll(configPath(file.constData()));

    const QString folder = YVN::GetLocalConfigPath();
    // Owner read and execute only: the folder can be listed and entered, but nothing can be
    // created or renamed in it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    PermissionsBind bind;
    QVERIFY(bind.active);
    QFile probe(folder + "/probe");
    // The probe makes sure the mode bits really stop file creation in this environment before the
    // save is judged.
    QVERIFY2(!probe.open(QIODevice::WriteOnly), "the mode bits do not bind this test");

    bool saved = true;
    if (file == kDeviceFile) {
        // An empty table would produce different bytes. The unchanged file therefore shows that
        // nothing was written, not merely that the same content was saved.
        QVector<DeviceConfiguration> none;
        saved = DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, none);
    } else {
        QVector<YVN::CustomLayout> none;
        saved = YVN::SaveCustomLayouts(kLayoutFile, none);
    }
    QVERIFY(!saved);
    QCOMPARE(ReadAll(configPath(file.constData())), before);
}

void TestConfigFiles::save_fullDiskKeepsPreviousFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("spaceLeft"); // bytes the new file may take
    // Far larger than the space left: the writer's own buffer flushes fail.
    QTest::newRow("device table, large") << QByteArray(kDeviceFile) << 2000 << 700;
    QTest::newRow("custom layouts, large") << QByteArray(kLayoutFile) << 2000 << 700;
    // Small enough for one buffer: only the last flush falls short, which
    // QSaveFile alone does not hold against the commit.
    QTest::newRow("device table, small") << QByteArray(kDeviceFile) << 3 << 100;
    QTest::newRow("custom layouts, small") << QByteArray(kLayoutFile) << 3 << 100;
}

// The save must fail while the size limit holds, the previous file must stay as it was, and no
// temporary file may remain.
void TestConfigFiles::save_fullDiskKeepsPreviousFile()
{
    QFETCH(QByteArray, file);
    QFETCH(int, entries);
    QFETCH(int, spaceLeft);
    QVERIFY(saveSample(file.constData()));
    const QByteArray before = ReadAll(configPath(file.constData()));

    QVector<DeviceConfiguration> devices;
    QVector<YVN::CustomLayout> layouts;
    for (int i = 0; i < entries; ++i) {
        DeviceConfiguration device;
        device.token = QString::number(i);
        devices.append(device);
        // Each layout is a copy of the first sample layout, with two cells, so the file grows
        // quickly with entries.
        layouts.append(SampleLayouts().first());
    }

    bool saved = true;
    {
        // The limit lives only inside this block. The reading and listing that follow happen after
        // it has gone out of scope.
        FileSizeLimit limit(spaceLeft);
        QVERIFY(limit.active);
        if (file == kDeviceFile)
            saved = DeviceConfigurationLoader::SaveConfiguration(kDeviceFile, devices);
        else
            saved = YVN::SaveCustomLayouts(kLayoutFile, layouts);
    }
    QVERIFY(!saved);
    // Compared with the bytes of the sample save that came before.
    QCOMPARE(ReadAll(configPath(file.constData())), before);
    // No half-written temporary file is left behind.
    QCOMPARE(QDir(YVN::GetLocalConfigPath()).entryList(QDir::Files), QStringList { QString(file) });
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
