// The shared value records: defaults, look-ups, equality, stream forms, the
// change flag of an edit, and logins inserted into stream addresses.

#include <QtTest>

#include <memory>

#include <QMetaType>
#include <QTimeZone>
#include <QUrl>

#include "core/deviceconfiguration.h"
#include "core/metatypes.h"
#include "core/records.h"
#include "core/streamingsource.h"

namespace {

YVN::LayoutCell Cell(const QString& device, const QString& source, int stream, int grid)
{
    YVN::LayoutCell cell;
    cell.deviceId = device;
    cell.videoSourceId = source;
    cell.mediaProfileIndex = stream;
    cell.gridIndex = grid;
    return cell;
}

YVN::CustomLayout Layout(const QString& name, int id, const QVector<YVN::LayoutCell>& cells)
{
    YVN::CustomLayout layout;
    layout.description = name;
    layout.layoutId = id;
    layout.cells = cells;
    return layout;
}

YVN::MediaProfile Profile(const QString& token)
{
    YVN::MediaProfile profile;
    profile.token = token;
    profile.name = "mainstream";
    profile.streamType = 3;
    profile.transportProtocol = 1;
    profile.invalidAfterConnect = true;
    profile.timeout = Q_INT64_C(60000000000);
    profile.uri = "rtsp://192.0.2.1/unicast/c1/s" + token + "/";
    profile.extraFlag2 = true;
    profile.width = 1920;
    profile.height = 1080;
    profile.bitrateLimit = 4096;
    profile.encoding = "H.265";
    profile.frameRate = 25;
    return profile;
}

template <typename T>
QByteArray Streamed(const T& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(YVN::DataStreamVersion);
    out << value;
    return bytes;
}

template <typename T>
QDataStream::Status ReadBack(const QByteArray& bytes, T& value)
{
    QDataStream in(bytes);
    in.setVersion(YVN::DataStreamVersion);
    in >> value;
    return in.status();
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void newRecords();
    void metaTypes();

    void layoutCellEquality_data();
    void layoutCellEquality();
    void customLayoutEquality_data();
    void customLayoutEquality();

    void spanStream_data();
    void spanStream();
    void spanStreamForm();
    void profileStream();
    void sourceStream();
    void sourceStreamTruncated();
    void deviceStream();

    void edit_data();
    void edit();

    void makeUriWithLogin_data();
    void makeUriWithLogin();
    void makeUriWithLoginOnDeviceHostsOnly_data();
    void makeUriWithLoginOnDeviceHostsOnly();

    void sourceLookups();
    void sourceClear();
    void deviceLookups();
    void deviceCopiesAreIndependent();
    void videoChannels();
};

void TestRecords::newRecords()
{
    const DeviceConfiguration device;
    QVERIFY(device.token.isNull());
    QCOMPARE(device.managementport, 80);
    QCOMPARE(device.protocol, QString("onvif"));
    QCOMPARE(device.device_ui_type, QString("camera_bullet"));
    QCOMPARE(device.connectionState, YVN::DeviceNotConnected);
    QVERIFY(!device.description.isNull() && device.description.isEmpty());
    QVERIFY(device.device_service.isNull());
    QVERIFY(device.liveSources.isEmpty());
    QVERIFY(device.videoChannels.isEmpty());
    QVERIFY(device.lastConnectTS.isNull());

    const YVN::MediaProfile profile;
    QVERIFY(profile.token.isNull());
    QVERIFY(profile.bounds.isNull());
    QCOMPARE(profile.streamType, 0);
    QCOMPARE(profile.transportProtocol, 2);
    QCOMPARE(profile.timeout, Q_INT64_C(0));
    QVERIFY(!profile.resolutionValid);

    const YVN::LiveStreamingSource source;
    QCOMPARE(source.status, 0);
    QVERIFY(!source.token.isNull() && source.token.isEmpty());
    QVERIFY(!source.isPTZ);
    QVERIFY(source.profiles.isEmpty());
    QVERIFY(source.ptzInfo.isEmpty());

    const YVNProduct product;
    QCOMPARE(product.price, 0.0);
    QVERIFY(product.name.isEmpty() && product.model.isEmpty() && product.imageBaseName.isEmpty());

    const YVN::EventTimeSpan span;
    QCOMPARE(span.type, 0);
    QCOMPARE(span.rect, QRectF(0, 0, 0, 0));
    QVERIFY(span.start.isNull() && span.end.isNull());

    const YVN::CustomLayout layout;
    QVERIFY(layout.description.isNull());
    QCOMPARE(layout.layoutId, 0);
    QVERIFY(layout.cells.isEmpty());

    const YVN::DeviceCommStatus status;
    QCOMPARE(status.networkError, 0);
    QVERIFY(status.timestamp.isValid());
    QVERIFY(qAbs(status.timestamp.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestRecords::metaTypes()
{
    YVN::RegisterMetaTypes();
    const char* const names[] = {
        "YVN::DeviceConnectionState", "YVN::LayoutCell", "YVN::CustomLayout", "YVNProduct",
        "YVN::LiveStreamingSource", "YVN::MediaProfile", "YVN::PTZ_BasicInfo", "DeviceConfiguration",
        "YVN::BaseVideoSource", "YVN::EventTimeSpan", "YVN::UIChannelInfo", "QList<YVN::EventTimeSpan*>",
        "YVN::DeviceCommStatus",
    };
    for (const char* name : names)
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);

    const int state = QMetaType::type("YVN::DeviceConnectionState");
    QCOMPARE(QMetaType::sizeOf(state), 4);
    QVERIFY(QMetaType::typeFlags(state) & QMetaType::IsEnumeration);

    // Spans travel in item data.
    YVN::EventTimeSpan span;
    span.text = "motion";
    const QVariant variant = QVariant::fromValue(span);
    QVERIFY(variant.canConvert<YVN::EventTimeSpan>());
    QCOMPARE(variant.value<YVN::EventTimeSpan>().text, QString("motion"));

    // Queued signals can carry the registered types.
    QCOMPARE(QMetaType::type("YVN::CustomLayout"), qMetaTypeId<YVN::CustomLayout>());
    QCOMPARE(QMetaType::type("YVN::DeviceCommStatus"), qMetaTypeId<YVN::DeviceCommStatus>());
}

void TestRecords::layoutCellEquality_data()
{
    // Each row is compared with the cell "Dev-A" / "Src-1", stream 0, grid 2.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("grid");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same") << "Dev-A" << "Src-1" << 0 << 2 << true;
    QTest::newRow("tokens differ in case") << "dev-a" << "SRC-1" << 0 << 2 << true;
    QTest::newRow("stream index differs") << "Dev-A" << "Src-1" << 1 << 2 << true;
    QTest::newRow("grid index differs") << "Dev-A" << "Src-1" << 0 << 3 << false;
    QTest::newRow("device differs") << "Dev-B" << "Src-1" << 0 << 2 << false;
    QTest::newRow("source differs") << "Dev-A" << "Src-2" << 0 << 2 << false;
    QTest::newRow("tokens swapped") << "Src-1" << "Dev-A" << 0 << 2 << false;
}

void TestRecords::layoutCellEquality()
{
    QFETCH(QString, device);
    QFETCH(QString, source);
    QFETCH(int, stream);
    QFETCH(int, grid);
    QFETCH(bool, equal);
    const YVN::LayoutCell a = Cell("Dev-A", "Src-1", 0, 2);
    const YVN::LayoutCell b = Cell(device, source, stream, grid);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);

    // Null and empty tokens are the same token.
    QVERIFY(Cell(QString(), QString(), 0, 0) == Cell("", "", 1, 0));
}

void TestRecords::customLayoutEquality_data()
{
    QTest::addColumn<YVN::CustomLayout>("a");
    QTest::addColumn<YVN::CustomLayout>("b");
    QTest::addColumn<bool>("equal");

    const QVector<YVN::LayoutCell> cells { Cell("d1", "s1", 0, 0), Cell("d2", "s2", 1, 3) };
    const YVN::CustomLayout base = Layout("Lobby", 2, cells);

    QTest::newRow("same data") << base << base << true;
    QTest::newRow("equal copies") << base << Layout("Lobby", 2, QVector<YVN::LayoutCell>(cells)) << true;
    QTest::newRow("layout id differs") << base << Layout("Lobby", 7, cells) << true;
    QTest::newRow("name differs in case") << base << Layout("lobby", 2, cells) << false;
    QTest::newRow("no cells, same name") << Layout("Empty", 1, {}) << Layout("Empty", 4, {}) << true;
    QTest::newRow("cell count differs") << base << Layout("Lobby", 2, { cells.first() }) << false;
    QTest::newRow("cells in another order")
        << base << Layout("Lobby", 2, { cells.at(1), cells.at(0) }) << false;
    QTest::newRow("cells differ only in case and stream")
        << base << Layout("Lobby", 2, { Cell("D1", "S1", 1, 0), Cell("D2", "s2", 0, 3) }) << true;
    QTest::newRow("one cell at another grid index")
        << base << Layout("Lobby", 2, { cells.at(0), Cell("d2", "s2", 1, 4) }) << false;
}

void TestRecords::customLayoutEquality()
{
    QFETCH(YVN::CustomLayout, a);
    QFETCH(YVN::CustomLayout, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

void TestRecords::spanStream_data()
{
    QTest::addColumn<YVN::EventTimeSpan>("span");

    YVN::EventTimeSpan plain;
    QTest::newRow("new span") << plain;

    YVN::EventTimeSpan full;
    full.type = YVN::EventMotion;
    full.text = "Motion 10:00";
    full.fileName = "rec_0001.mp4";
    full.rect = QRectF(1.5, 2.25, 300.125, 18);
    full.start = QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59, 500), Qt::UTC);
    full.end = QDateTime(QDate(2024, 3, 31), QTime(3, 0, 1), QTimeZone(3600 * 8));
    QTest::newRow("all fields, two time zones") << full;

    YVN::EventTimeSpan local;
    local.type = 8;
    local.text = "";
    local.fileName = QString();
    local.start = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::LocalTime);
    local.end = local.start.addSecs(2);
    QTest::newRow("null file name, local times") << local;
}

void TestRecords::spanStream()
{
    QFETCH(YVN::EventTimeSpan, span);

    YVN::EventTimeSpan read;
    read.text = "old";
    QCOMPARE(ReadBack(Streamed(span), read), QDataStream::Ok);
    QCOMPARE(read.type, span.type);
    QCOMPARE(read.text, span.text);
    QCOMPARE(read.text.isNull(), span.text.isNull());
    QCOMPARE(read.fileName, span.fileName);
    QCOMPARE(read.fileName.isNull(), span.fileName.isNull());
    QCOMPARE(read.rect, span.rect);
    QCOMPARE(read.start, span.start);
    QCOMPARE(read.end, span.end);
    QCOMPARE(read.start.offsetFromUtc(), span.start.offsetFromUtc());
    QCOMPARE(read.end.timeSpec(), span.end.timeSpec());
}

void TestRecords::spanStreamForm()
{
    // The drag payload of a span: device token, source token, then the span.
    YVN::EventTimeSpan span;
    span.type = YVN::EventAlarm;
    span.text = "A";
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(YVN::DataStreamVersion);
        out << QString("dev") << QString("1") << span;
    }
    QDataStream in(payload);
    in.setVersion(YVN::DataStreamVersion);
    QString device;
    QString source;
    qint32 type = -1;
    QString text;
    in >> device >> source >> type >> text;
    QCOMPARE(device, QString("dev"));
    QCOMPARE(source, QString("1"));
    QCOMPARE(type, qint32(5));
    QCOMPARE(text, QString("A"));

    // Pinned version: the bytes are those of Qt 5.12 whatever the build.
    QByteArray pinned;
    {
        QDataStream out(&pinned, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_12);
        out << span;
    }
    QCOMPARE(Streamed(span), pinned);
}

void TestRecords::profileStream()
{
    const YVN::MediaProfile profile = Profile("101");
    YVN::MediaProfile read;
    read.width = 640;            // not part of the form: kept
    read.encoding = "MJPEG";
    QCOMPARE(ReadBack(Streamed(profile), read), QDataStream::Ok);
    QCOMPARE(read.token, profile.token);
    QCOMPARE(read.name, profile.name);
    QCOMPARE(read.streamType, profile.streamType);
    QCOMPARE(read.transportProtocol, profile.transportProtocol);
    QCOMPARE(read.invalidAfterConnect, profile.invalidAfterConnect);
    QCOMPARE(read.invalidAfterReboot, profile.invalidAfterReboot);
    QCOMPARE(read.timeout, profile.timeout);
    QCOMPARE(read.uri, profile.uri);
    QCOMPARE(read.extraFlag1, profile.extraFlag1);
    QCOMPARE(read.extraFlag2, profile.extraFlag2);
    QCOMPARE(read.width, 640);
    QCOMPARE(read.encoding, QString("MJPEG"));

    // Ten values: three strings, two 32-bit integers, four flags, one 64-bit integer.
    const int stringBytes = 4 + 2 * profile.token.size() + 4 + 2 * profile.name.size() + 4
                            + 2 * profile.uri.size();
    QCOMPARE(Streamed(profile).size(), stringBytes + 4 + 4 + 1 + 1 + 8 + 1 + 1);
}

void TestRecords::sourceStream()
{
    YVN::LiveStreamingSource source;
    source.status = 3;
    source.statusText = "offline";
    source.token = "2";
    source.model = "IPC2124";
    source.name = "Gate";
    source.isPTZ = true;
    YVN::PTZ_BasicInfo ptz;
    ptz.token = "2";
    source.AddToPTZInfo(ptz);
    source.mediaProfile = Profile("embedded");
    YVN::MediaProfile main = Profile("0");
    YVN::MediaProfile sub = Profile("1");
    source.AddToProfiles(main);
    source.AddToProfiles(sub);

    YVN::LiveStreamingSource read;
    read.profiles.append(Profile("stale"));
    QCOMPARE(ReadBack(Streamed(source), read), QDataStream::Ok);
    QCOMPARE(read.token, source.token);
    QCOMPARE(read.name, source.name);
    QCOMPARE(read.model, source.model);
    QCOMPARE(read.mediaProfile.token, QString("embedded"));
    QCOMPARE(read.profiles.size(), 2);
    QCOMPARE(read.profiles.at(0).uri, main.uri);
    QCOMPARE(read.profiles.at(1).token, QString("1"));
    // Not part of the form.
    QCOMPARE(read.status, 0);
    QVERIFY(read.statusText.isEmpty());
    QVERIFY(!read.isPTZ);
    QVERIFY(read.ptzInfo.isEmpty());
}

void TestRecords::sourceStreamTruncated()
{
    YVN::LiveStreamingSource source;
    YVN::MediaProfile main = Profile("0");
    YVN::MediaProfile sub = Profile("1");
    source.AddToProfiles(main);
    source.AddToProfiles(sub);
    const QByteArray bytes = Streamed(source);

    YVN::LiveStreamingSource read;
    QCOMPARE(ReadBack(bytes.left(bytes.size() - 3), read), QDataStream::ReadPastEnd);
    QVERIFY(read.profiles.isEmpty());

    // A corrupt count must not be trusted for memory.
    QByteArray huge = Streamed(YVN::LiveStreamingSource());
    huge.chop(4);
    huge.append(QByteArray::fromHex("7ffffff0"));
    QCOMPARE(ReadBack(huge, read), QDataStream::ReadPastEnd);
    QVERIFY(read.profiles.isEmpty());
}

void TestRecords::deviceStream()
{
    DeviceConfiguration device;
    device.description = "Door";
    device.ip = "192.0.2.7";
    device.managementport = 8000;
    device.username = "admin";
    device.password = "Secret";
    device.protocol = "isapi";
    device.device_ui_type = "nvr";
    device.macAddress = "aa:bb";
    device.deviceName = "NVR";
    device.ddns_url = "nvr.example.test";
    device.serialnumber = "S1";
    device.model = "DS-7608";
    device.connectionState = YVN::DeviceBadLogin;
    device.lastError = "401";
    device.lastConnectTS = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    device.version = "V4";
    YVN::LiveStreamingSource source;
    source.token = "1";
    device.AddLiveStreamingSource(&source);

    DeviceConfiguration read;
    read.token = "receiver";
    read.version = "kept";
    QCOMPARE(ReadBack(Streamed(device), read), QDataStream::Ok);
    QVERIFY(read.token.isNull());           // a null token stays null
    QVERIFY(read.device_service.isNull());
    QCOMPARE(read.description, device.description);
    QCOMPARE(read.ip, device.ip);
    QCOMPARE(read.managementport, 8000);
    QCOMPARE(read.username, device.username);
    QCOMPARE(read.password, device.password);
    QCOMPARE(read.protocol, device.protocol);
    QCOMPARE(read.device_ui_type, device.device_ui_type);
    QCOMPARE(read.macAddress, device.macAddress);
    QCOMPARE(read.deviceName, device.deviceName);
    QCOMPARE(read.ddns_url, device.ddns_url);
    QCOMPARE(read.serialnumber, device.serialnumber);
    QCOMPARE(read.model, device.model);
    QCOMPARE(read.connectionState, YVN::DeviceBadLogin);
    QCOMPARE(read.lastError, device.lastError);
    QCOMPARE(read.lastConnectTS, device.lastConnectTS);
    QCOMPARE(read.liveSources.size(), 1);
    QCOMPARE(read.liveSources.first().token, QString("1"));
    QCOMPARE(read.version, QString("kept"));
}

void TestRecords::edit_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");    // new text, or the port as text
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("stored");  // the field's value afterwards

    QTest::newRow("nothing new") << "ip" << "fe80::1a" << false << "fe80::1a";
    QTest::newRow("ip, case only") << "ip" << "FE80::1A" << false << "fe80::1a";
    QTest::newRow("ip") << "ip" << "192.0.2.6" << true << "192.0.2.6";
    QTest::newRow("typed address, case only") << "ddns_url" << "CAM.example.test" << false << "cam.example.test";
    QTest::newRow("typed address") << "ddns_url" << "cam2.example.test" << true << "cam2.example.test";
    QTest::newRow("port") << "port" << "8080" << true << "8080";
    QTest::newRow("protocol") << "protocol" << "isapi" << true << "isapi";
    QTest::newRow("protocol, case only") << "protocol" << "LAPI" << false << "lapi";
    QTest::newRow("description only") << "description" << "Back door" << false << "Back door";
    QTest::newRow("ui type only") << "device_ui_type" << "camera_dome" << false << "camera_dome";
    QTest::newRow("user name") << "username" << "operator" << true << "operator";
    QTest::newRow("user name, case only") << "username" << "Admin" << true << "Admin";
    QTest::newRow("password") << "password" << "other" << true << "other";
    QTest::newRow("password, case only") << "password" << "SECRET" << true << "SECRET";
    QTest::newRow("password emptied") << "password" << "" << true << "";
}

void TestRecords::edit()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, changed);
    QFETCH(QString, stored);

    DeviceConfiguration device;
    device.ddns_url = "cam.example.test";
    device.ip = "fe80::1a";
    device.managementport = 80;
    device.description = "Front";
    device.device_ui_type = "camera_bullet";
    device.username = "admin";
    device.password = "secret";
    device.protocol = "lapi";

    QString ddns = device.ddns_url;
    QString ip = device.ip;
    int port = device.managementport;
    QString description = device.description;
    QString uiType = device.device_ui_type;
    QString username = device.username;
    QString password = device.password;
    QString protocol = device.protocol;
    QString* target = field == "ddns_url" ? &ddns : field == "ip" ? &ip : field == "description" ? &description
                      : field == "device_ui_type" ? &uiType : field == "username" ? &username
                      : field == "password" ? &password : field == "protocol" ? &protocol : nullptr;
    if (target != nullptr)
        *target = text;
    else
        port = text.toInt();

    bool flag = !changed;
    device.Edit(ddns, ip, port, description, uiType, username, password, protocol, flag);
    QCOMPARE(flag, changed);

    const QString value = field == "ddns_url" ? device.ddns_url : field == "ip" ? device.ip
                          : field == "description" ? device.description
                          : field == "device_ui_type" ? device.device_ui_type
                          : field == "username" ? device.username : field == "password" ? device.password
                          : field == "protocol" ? device.protocol : QString::number(device.managementport);
    QCOMPARE(value, stored);
}

void TestRecords::makeUriWithLogin_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    const QString uri = "rtsp://192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("empty password") << uri << "admin" << "" << uri;
    QTest::newRow("null password, no user") << uri << QString() << QString() << uri;
    QTest::newRow("plain login") << uri << "admin" << "pass123" << "rtsp://admin:pass123@192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("empty user") << uri << "" << "pw" << "rtsp://:pw@192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("unreserved characters stay") << uri << "a.b-c_d~" << "X.y-z_~9"
                                                 << "rtsp://a.b-c_d~:X.y-z_~9@192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("at sign and colon") << uri << "us:er" << "p@ss:w"
                                       << "rtsp://us%3Aer:p%40ss%3Aw@192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("slash and hash") << uri << "admin" << "a/b#c?d"
                                    << "rtsp://admin:a%2Fb%23c%3Fd@192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("percent, space, non-ASCII") << uri << "admin" << "50% \u00e9"
                                               << "rtsp://admin:50%25%20%C3%A9@192.0.2.9:554/unicast/c1/s0/";
    QTest::newRow("scheme only") << "rtsp://" << "u" << "p" << "rtsp://u:p@";
    QTest::newRow("short URI") << "rtsp:" << "u" << "p" << "rtsp:";
    QTest::newRow("empty URI") << "" << "u" << "p" << "";
}

void TestRecords::makeUriWithLogin()
{
    QFETCH(QString, uri);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    const QString result = YVN::LiveStreamingSource::MakeUriWithLogin(uri, user, password);
    QCOMPARE(result, expected);

    // The host never changes and the login decodes back to what was given.
    if (!password.isEmpty() && uri.size() > 7) {
        const QUrl url(result, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.host(), QString("192.0.2.9"));
        QCOMPARE(url.userName(QUrl::FullyDecoded), user);
        QCOMPARE(url.password(QUrl::FullyDecoded), password);
    }
}

// The login goes into addresses on the device's own hosts (as configured, or
// its resolved IP address) only; an address on another host plays without it.
void TestRecords::makeUriWithLoginOnDeviceHostsOnly_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QStringList>("deviceHosts");
    QTest::addColumn<bool>("withLogin");

    const QStringList hosts{"cam.example.org", "192.0.2.9"};
    QTest::newRow("configured host name") << "rtsp://cam.example.org/Streaming/channels/101" << hosts << true;
    QTest::newRow("host name in other letter case") << "rtsp://CAM.Example.org:554/live" << hosts << true;
    QTest::newRow("resolved IP address with port") << "rtsp://192.0.2.9:554/unicast/c1/s0/" << hosts << true;
    QTest::newRow("configured with scheme and port") << "rtsp://192.0.2.9/x" << QStringList{"http://192.0.2.9:8080"} << true;
    QTest::newRow("IPv6 address") << "rtsp://[2001:db8::1]:554/x" << QStringList{"2001:DB8:0::1"} << true;
    QTest::newRow("IPv6 configured in brackets") << "rtsp://[2001:db8::1]/x" << QStringList{"[2001:db8::1]"} << true;
    QTest::newRow("IPv6 configured in brackets with port")
        << "rtsp://[2001:DB8::1]:554/x" << QStringList{"[2001:db8:0::1]:8080"} << true;
    QTest::newRow("configured with port, no scheme")
        << "rtsp://cam.example.org/x" << QStringList{"Cam.Example.org:8080"} << true;
    QTest::newRow("another IPv6 address") << "rtsp://[2001:db8::2]/x" << QStringList{"[2001:db8::1]"} << false;
    QTest::newRow("private address of a device behind translation") << "rtsp://10.0.0.5:554/live" << hosts << false;
    QTest::newRow("host named in the user part") << "rtsp://192.0.2.9@evil.example.net/live" << hosts << false;
    QTest::newRow("similar host name") << "rtsp://cam.example.org.evil.example.net/live" << hosts << false;
    QTest::newRow("no host") << "rtsp:///live" << hosts << false;
    QTest::newRow("no device host") << "rtsp://192.0.2.9/live" << QStringList{} << false;
}

void TestRecords::makeUriWithLoginOnDeviceHostsOnly()
{
    QFETCH(QString, uri);
    QFETCH(QStringList, deviceHosts);
    QFETCH(bool, withLogin);
    const QString password = "S3cret:@/";

    QStringList warnings;
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && sink)
            sink->append(QString::fromLatin1(context.category) + ' ' + text);
    });
    const QString result = YVN::LiveStreamingSource::MakeUriWithLogin(uri, "admin", password, deviceHosts);
    qInstallMessageHandler(previous);
    sink = nullptr;

    if (withLogin) {
        QCOMPARE(result, YVN::LiveStreamingSource::MakeUriWithLogin(uri, "admin", password));
        QVERIFY(warnings.isEmpty());
    } else {
        QCOMPARE(result, uri);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith("velmora.core ") && warnings.first().contains("without the login"),
                 qPrintable(warnings.first()));
        QVERIFY(!warnings.first().contains(password));
    }
    // Without a password there is nothing to keep back, and nothing to say.
    QCOMPARE(YVN::LiveStreamingSource::MakeUriWithLogin(uri, "admin", QString(), deviceHosts), uri);
}

void TestRecords::sourceLookups()
{
    YVN::LiveStreamingSource source;
    YVN::MediaProfile a = Profile("a");
    YVN::MediaProfile upper = Profile("A");
    YVN::MediaProfile again = Profile("a");
    again.uri = "rtsp://other/";
    source.AddToProfiles(a);
    source.AddToProfiles(upper);  // differs in case: appended
    source.AddToProfiles(again);  // known token: dropped, stored one unchanged
    QCOMPARE(source.profiles.size(), 2);
    QCOMPARE(source.profiles.at(0).uri, a.uri);

    QVERIFY(source.GetMediaProfile(QString("A")) == &source.profiles[1]);
    QVERIFY(source.GetMediaProfile(QString("b")) == nullptr);
    QVERIFY(source.GetMediaProfile(1) != nullptr);
    QVERIFY(source.GetMediaProfile(2) == nullptr);
    QVERIFY(source.GetMediaProfile(-1) == nullptr);

    YVN::PTZ_BasicInfo ptz;
    ptz.token = "p";
    ptz.configToken = "p";
    YVN::PTZ_BasicInfo duplicate = ptz;
    duplicate.zoomMax = 5.0f;
    source.AddToPTZInfo(ptz);
    source.AddToPTZInfo(duplicate);
    QCOMPARE(source.ptzInfo.size(), 1);
    QCOMPARE(source.ptzInfo.first().zoomMax, 0.0f);
    QVERIFY(source.GetPTZInfo(QString("P")) == nullptr);
    QVERIFY(source.GetPTZInfo(0) != nullptr);
    QVERIFY(source.GetPTZInfo(1) == nullptr);

    // A found profile belongs to this source alone.
    const YVN::LiveStreamingSource copy = source;
    source.GetMediaProfile(0)->uri = "rtsp://changed/";
    QCOMPARE(copy.profiles.at(0).uri, a.uri);
}

void TestRecords::sourceClear()
{
    YVN::LiveStreamingSource source;
    source.status = 2;
    source.statusText = "off";
    source.token = "1";
    source.name = "n";
    source.model = "m";
    source.isPTZ = true;
    YVN::PTZ_BasicInfo ptz;
    ptz.token = "1";
    source.AddToPTZInfo(ptz);
    YVN::MediaProfile profile = Profile("0");
    source.AddToProfiles(profile);
    source.mediaProfile = Profile("m");
    source.Clear();
    QVERIFY(source.token.isEmpty() && source.name.isEmpty() && source.model.isEmpty());
    QVERIFY(source.profiles.isEmpty());
    QVERIFY(source.mediaProfile.token.isEmpty());
    QCOMPARE(source.status, 2);
    QCOMPARE(source.statusText, QString("off"));
    QVERIFY(source.isPTZ);
    QCOMPARE(source.ptzInfo.size(), 1);

    YVN::MediaProfile cleared = Profile("x");
    cleared.bitrateLimit = 2048;
    cleared.bounds = QRect(0, 0, 100, 100);
    cleared.sessionTimeout = 5;
    cleared.Clear();
    QVERIFY(cleared.token.isEmpty() && cleared.uri.isEmpty() && cleared.encoding.isEmpty());
    QCOMPARE(cleared.transportProtocol, 2);
    QCOMPARE(cleared.streamType, 0);
    QCOMPARE(cleared.timeout, Q_INT64_C(0));
    QVERIFY(cleared.bounds.isNull());
    QCOMPARE(cleared.sessionTimeout, 0);
    QCOMPARE(cleared.frameRate, 0);
    QCOMPARE(cleared.width, 1920);
    QCOMPARE(cleared.height, 1080);
    QCOMPARE(cleared.bitrateLimit, 2048);
}

void TestRecords::deviceLookups()
{
    DeviceConfiguration device;
    YVN::LiveStreamingSource lower;
    lower.token = "a";
    YVN::MediaProfile profile = Profile("0");
    lower.AddToProfiles(profile);
    device.AddLiveStreamingSource(&lower);
    device.AddLiveStreamingSource(&lower); // no check for a known token
    QCOMPARE(device.liveSources.size(), 2);

    QVERIFY(device.GetLiveStreamingSource("A") == nullptr);
    QVERIFY(device.GetLiveStreamingSource("a") == &device.liveSources[0]);
    QVERIFY(device.GetLiveSource_MediaProfile("a", "0") != nullptr);
    QVERIFY(device.GetLiveSource_MediaProfile("a", "1") == nullptr);
    QVERIFY(device.GetLiveSource_MediaProfile("b", "0") == nullptr);

    // Profiles added through a found source stay in the device.
    YVN::MediaProfile sub = Profile("1");
    device.GetLiveStreamingSource("a")->AddToProfiles(sub);
    QCOMPARE(device.liveSources.first().profiles.size(), 2);

    QList<YVN::LiveStreamingSource> out { YVN::LiveStreamingSource() };
    device.GetLiveVideoSources(out);
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.first().profiles.size(), 2);

    device.setDeviceInfo("mac", "name", "serial", "id", "model", "fw", "maker");
    QCOMPARE(device.macAddress, QString("mac"));
    QCOMPARE(device.deviceId, QString("id"));
    QCOMPARE(device.version, QString("fw"));
    QCOMPARE(device.manufacturer, QString("maker"));
}

void TestRecords::deviceCopiesAreIndependent()
{
    QVector<DeviceConfiguration> table;
    for (int i = 0; i < 3; ++i) {
        DeviceConfiguration device;
        device.token = QString::number(i);
        device.version = "fw" + device.token;
        device.manufacturer = "maker";
        device.deviceId = "id" + device.token;
        YVN::LiveStreamingSource source;
        source.token = "1";
        device.AddLiveStreamingSource(&source);
        table.append(device);
    }
    table.erase(table.begin());
    table.reserve(100);
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.at(0).token, QString("1"));
    QCOMPARE(table.at(0).version, QString("fw1"));
    QCOMPARE(table.at(1).deviceId, QString("id2"));
    QCOMPARE(table.at(1).manufacturer, QString("maker"));
    QCOMPARE(table.at(1).liveSources.size(), 1);

    // A source changed through a found pointer changes only that record.
    const DeviceConfiguration copy = table.at(0);
    table[0].GetLiveStreamingSource("1")->name = "changed";
    QVERIFY(copy.liveSources.first().name.isEmpty());
}

void TestRecords::videoChannels()
{
    DeviceConfiguration device;
    QVERIFY(device.GetVideoChannel(1) == nullptr);

    YVN::ChannelDataEntry entry;
    entry.type = 1;
    entry.data = "abc";
    YVN::BaseVideoSource source;
    source.channel = 1;
    source.name = "first";
    source.dataEntries.append(&entry);
    device.AddVideoChannel(&source);
    QCOMPARE(device.videoChannels.size(), 1);
    YVN::BaseVideoSource* stored = device.GetVideoChannel(1);
    QVERIFY(stored != nullptr && stored != &source);
    QCOMPARE(stored->name, QString("first"));
    // The record keeps its own copy of the entry, never the caller's.
    QCOMPARE(stored->dataEntries.size(), 1);
    QVERIFY(stored->dataEntries.first() != &entry);
    QCOMPARE(stored->dataEntries.first()->data, QByteArray("abc"));

    // The same channel again updates the stored record; entries accumulate.
    source.name = "second";
    source.streamTokens = { "ignored" };
    device.AddVideoChannel(&source);
    QCOMPARE(device.videoChannels.size(), 1);
    QCOMPARE(stored->name, QString("second"));
    QVERIFY(stored->streamTokens.isEmpty());
    QCOMPARE(stored->dataEntries.size(), 2);
    QCOMPARE(stored->dataEntries.at(1)->data, QByteArray("abc"));

    // Copies share the channel records, which live as long as any copy.
    auto original = std::make_unique<DeviceConfiguration>(device);
    const DeviceConfiguration copy = *original;
    QCOMPARE(copy.videoChannels.first(), original->videoChannels.first());
    device = DeviceConfiguration();
    original.reset();
    QCOMPARE(copy.videoChannels.size(), 1);
    QCOMPARE(copy.videoChannels.first()->name, QString("second"));
    QCOMPARE(copy.videoChannels.first()->dataEntries.at(1)->data, QByteArray("abc"));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
