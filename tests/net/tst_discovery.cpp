// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// LAN discovery: the record and its drag payload, reading ProbeMatch replies,
// and the probe against the fake WS-Discovery responder on the loopback
// interface of the private test network namespace.

#include "net/devicediscovery.h"

#include "fakediscovery.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cstdlib>
#include <new>

// Live heap blocks made by operator new: a record leaked per reply shows as
// growth proportional to the replies handled.
static std::atomic<long long> g_liveAllocations{0};

// Replaces the global allocator so every heap block the process makes, Qt's included, moves one
// shared counter. A test reads the counter before and after some work, and the difference is the
// number of blocks still alive. Only these forms are replaced; any allocation through another form
// is not counted.
void* operator new(std::size_t size)
{
    // malloc(0) may return null. Asking for at least one byte gives even a zero-size new a
    // distinct, non-null block.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    // The count goes up only once the block exists, so a failed allocation that throws leaves the
    // counter unchanged.
    ++g_liveAllocations;
    return block;
}
// The array form forwards to the scalar form, so both kinds of allocation feed the same counter.
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// Deleting a null pointer is legal and frees nothing, so it must not decrement. Otherwise the
// counter would drift below the true number of live blocks.
void operator delete(void* block) noexcept
{
    if (block) {
        --g_liveAllocations;
        std::free(block);
    }
}
void operator delete[](void* block) noexcept
{
    operator delete(block);
}
// The sized forms ignore the size and forward, so every deallocation path decrements exactly once.
void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace {

// The standard IPv4 multicast group of WS-Discovery. The tests pair it with the fake responder's
// port rather than the protocol's usual one.
const QString kGroup = "239.255.255.250";
// Six empty texts, one for each column of the fields list in readProbeMatch_data (name, model,
// serial, MAC, version, manufacturer). Use it for rows where no scope fills any of them.
const QStringList kNoFields{"", "", "", "", "", ""};

// Collects debug output while alive: every message's length, and the
// messages that contain a marker text.
class LogCapture
{
public:
    // s_current is set before the handler is installed, so the first message that arrives already
    // finds this capture. Only one capture can be live at a time, because a second one would take
    // over s_current.
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // The previous handler comes back first and s_current is cleared after. From then on, messages
    // go to the old handler and are no longer counted.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count = 0;
    // Length of the longest message seen, in QChars. Tests use it to bound how much of a datagram
    // a log line may echo.
    int longest = 0;
    QStringList errors;     // messages with "ERROR", at most 500 of them

private:
    // Every message type is counted. Messages are not forwarded to the previous handler, so output
    // is swallowed while a capture lives. The 500 cap bounds memory when a burst of a thousand
    // rejected datagrams each logs a line.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Messages that arrive after the destructor has cleared s_current are dropped, not written
        // to a dead object.
        if (!s_current)
            return;
        ++s_current->count;
        s_current->longest = qMax(s_current->longest, message.size());
        if (message.contains("ERROR") && s_current->errors.size() < 500)
            s_current->errors << message;
    }
    static LogCapture* s_current;
    QtMessageHandler m_previous;
};
// Null between captures, which is what the handler's early return relies on.
LogCapture* LogCapture::s_current = nullptr;

// Every device reported by a discovery, copied during the signal.
struct Reports
{
    // The lambdas capture this and have no context object. A Reports must therefore stay alive for
    // as long as the discovery can emit, which each test ensures by declaring it after the
    // discovery in the same scope.
    explicit Reports(DeviceDiscovery& discovery)
    {
        QObject::connect(&discovery, &DeviceDiscovery::signal_deviceDiscovered,
                         [this](DiscoverdDevice& device) { devices.append(device); });
        QObject::connect(&discovery, &DeviceDiscovery::signal_error,
                         [this](QString err) { errors.append(err); });
    }
    int countFrom(const QString& ip, int port) const
    {
        return int(std::count_if(devices.begin(), devices.end(), [&](const DiscoverdDevice& d) {
            return d.ip == ip && d.port == port;
        }));
    }
    QVector<DiscoverdDevice> devices;
    QStringList errors;
};

// A null xaddrs (QString()) leaves the key out entirely, which the "no XAddrs" row relies on. An
// empty but non-null string would still insert the key.
QJsonObject match(const QString& xaddrs, const QString& scopes)
{
    QJsonObject object{{"scopes", scopes}};
    if (!xaddrs.isNull())
        object.insert("xaddrs", xaddrs);
    return object;
}

// The extra keys are inserted after the base ones and overwrite on clashes. Callers use them to
// add relatesTo, truncate, padTo, repeat or on settings to a reply.
QJsonObject matchReply(const QString& from, const QJsonArray& matches, const QJsonObject& extra = {})
{
    QJsonObject reply{{"kind", "match"}, {"from", from}, {"matches", matches}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

// A reply whose text the fake is given as-is, in place of a built match. The repeat count defaults
// to one datagram.
QJsonObject rawReply(const QString& from, const QString& text, int repeat = 1)
{
    return QJsonObject{{"kind", "raw"}, {"from", from}, {"text", text}, {"repeat", repeat}};
}

// A ProbeMatches reply with one match, written with the given element prefix.
QString probeMatchesText(const QString& relatesTo, const QString& prefix, const QString& scopes,
                         const QString& xaddrs)
{
    // For prefix "d", the elements become <d:ProbeMatches xmlns:d="…">, <d:ProbeMatch> and so on.
    // For an empty prefix, they are unprefixed and the namespace becomes the default one on
    // ProbeMatches, which Scopes and XAddrs inherit.
    const QString p = prefix.isEmpty() ? QString() : prefix + ":";
    const QString declaration = prefix.isEmpty()
        ? QString(" xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"")
        : QString(" xmlns:%1=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"").arg(prefix);
    // The multi-argument arg() fills %1 to %5 in one pass. Percent sequences inside the inserted
    // texts, such as "%20" or "%2D" in scopes, are therefore not taken as further placeholders.
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
                   " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">"
                   "<s:Header><a:RelatesTo>%1</a:RelatesTo></s:Header>"
                   "<s:Body><%2ProbeMatches%3><%2ProbeMatch><%2Scopes>%4</%2Scopes>"
                   "<%2XAddrs>%5</%2XAddrs></%2ProbeMatch></%2ProbeMatches></s:Body></s:Envelope>")
        .arg(relatesTo, p, declaration, scopes, xaddrs);
}

// Compares all fourteen fields. QString == treats a null and an empty string as equal, which is
// why streamRoundTrip checks serial's null state separately.
bool sameDevice(const DiscoverdDevice& a, const DiscoverdDevice& b)
{
    return a.channelCount == b.channelCount && a.port == b.port && a.address == b.address && a.serial == b.serial
        && a.ip == b.ip && a.gateway == b.gateway && a.type == b.type && a.MAC == b.MAC && a.name == b.name
        && a.model == b.model && a.version == b.version && a.manufacturer == b.manufacturer
        && a.xaddrs == b.xaddrs && a.commandPort == b.commandPort;
}

// Sends a reply straight to the discovery socket, again and again, until
// done() holds: replies of a burst may be dropped by a busy receiver, this
// one arrives in the end.
bool sendUntil(FakeDiscovery& fake, QUdpSocket& socket, const QByteArray& datagram,
               const std::function<bool()>& done)
{
    const QRegularExpression probeLine("^PROBE \\S+ FROM 127\\.0\\.0\\.1:(\\d+)$");
    quint16 port = 0;
    for (const QString& line : fake.lines()) {
        const QRegularExpressionMatch m = probeLine.match(line);
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    // No probe line logged yet means there is no target to send to, and the helper fails at once.
    if (port == 0)
        return false;
    // The datagram is resent every 200 ms for up to 30 s. QTest::qWait runs the event loop between
    // sends, so the discovery reads its socket and emits while this loop waits.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, port);
        QTest::qWait(200);
    }
    // done() is checked once more after the loop, so a reply handled during the last wait still
    // counts as success.
    return done();
}

// Each arg() call fills the lowest-numbered placeholders left, in turn: %1–%2, %3, %4–%9, %10,
// then %11.
QString describe(const DiscoverdDevice& d)
{
    return QString("ip=%1 address=%2 port=%3 name=%4 model=%5 serial=%6 MAC=%7 version=%8 manufacturer=%9 "
                   "channels=%10 xaddrs=%11")
        .arg(d.ip, d.address.toString())
        .arg(d.port)
        .arg(d.name, d.model, d.serial, d.MAC, d.version, d.manufacturer)
        .arg(d.channelCount)
        .arg(d.xaddrs);
}

// Fields not set here keep their defaults: empty strings and zero numbers. An expectation built
// this way also requires serial, MAC, manufacturer and the like to stay empty.
DiscoverdDevice expectedDevice(const QString& ip, int port, const QString& name, const QString& model,
                               const QString& xaddrs)
{
    DiscoverdDevice device;
    device.address = QHostAddress(ip);
    device.ip = ip;
    device.port = port;
    device.name = name;
    device.model = model;
    device.xaddrs = xaddrs;
    return device;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a vector of records as a column type, as
// probeFindsDevices_data does.
Q_DECLARE_METATYPE(QVector<DiscoverdDevice>)

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots in declaration order. Each foo_data slot fills the rows for
    // the slot foo, which then runs once per row.
    void initTestCase();

    void recordDefaults();
    void streamRoundTrip_data();
    void streamRoundTrip();
    void streamLayout();
    void damagedPayload_data();
    void damagedPayload();

    void readProbeMatch_data();
    void readProbeMatch();
    void readElementNames_data();
    void readElementNames();
    void reportedPortsInRange_data();
    void reportedPortsInRange();
    void keepsOneRecordPerAddressAndPort();

    void probeFindsDevices_data();
    void probeFindsDevices();
    void onlyAnswersToOurProbeCount();
    void oversizedDatagramsAndBursts();
    void duplicateRepliesLeakNothing();
    void fullListIgnoresNewDevices();
    void joinFailureIsReported();
    void extendedProbe();

private:
    // Starts the fake responder with the given JSON configuration and reports its start error
    // through the log.
    bool startFake(FakeDiscovery& fake, const QJsonObject& config);
};

void TestDiscovery::initTestCase()
{
    // Makes QStandardPaths return test-only locations, so nothing under test writes into the
    // user's real directories.
    QStandardPaths::setTestModeEnabled(true);
}

// The error goes to qWarning and the function returns false, so the caller's QVERIFY fails with
// the reason visible in the test output.
bool TestDiscovery::startFake(FakeDiscovery& fake, const QJsonObject& config)
{
    QString error;
    if (!fake.start(config, &error)) {
        qWarning() << "fake-discovery:" << error;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The record and its drag payload

void TestDiscovery::recordDefaults()
{
    // A default-constructed QString is null. Requiring each text field to be empty but not null
    // means the record must initialize them explicitly.
    const DiscoverdDevice device;
    QVERIFY(device.address.isNull());
    for (const QString* text : {&device.serial, &device.ip, &device.gateway, &device.MAC, &device.name,
                                &device.model, &device.version, &device.manufacturer, &device.xaddrs}) {
        QVERIFY(text->isEmpty());
        QVERIFY(!text->isNull());
    }
    QCOMPARE(device.channelCount, 0);
    QCOMPARE(device.port, 0);
    QCOMPARE(device.type, 0);
    QCOMPARE(device.commandPort, 0);

    // Declared to the meta-type system, so that it travels by value in signals.
    DeviceDiscovery discovery;
    // QMetaType::type finds only types registered at run time. It returns UnknownType until a
    // registration for this name has run.
    QVERIFY(QMetaType::type("DiscoverdDevice") != QMetaType::UnknownType);
    DiscoverdDevice named;
    named.name = "Lobby";
    // Wrapping the record in a QVariant and reading it back shows the declared meta-type carries
    // it by value.
    const QVariant variant = QVariant::fromValue(named);
    QCOMPARE(variant.value<DiscoverdDevice>().name, QString("Lobby"));
}

// Three rows: a default record, one with every field set (including non-ASCII and two service
// addresses), and one with extreme values.
void TestDiscovery::streamRoundTrip_data()
{
    QTest::addColumn<DiscoverdDevice>("device");
    QTest::newRow("default") << DiscoverdDevice();

    DiscoverdDevice full;
    full.channelCount = 16;
    full.port = 8080;
    full.address = QHostAddress("192.168.1.64");
    full.serial = "DS-7616NI-K2";
    full.ip = "192.168.1.64";
    full.gateway = "192.168.1.1";
    full.type = 3;
    full.MAC = "aa:bb:cc:dd:ee:ff";
    // The non-ASCII name checks that the payload keeps UTF-16 text intact rather than a narrowed
    // form.
    full.name = QString::fromUtf8("Caméra d'entrée \xE2\x98\x85");
    full.model = "IPC2124";
    full.version = "V5.6.3";
    full.manufacturer = "Uniview";
    full.xaddrs = "http://192.168.1.64:8080/onvif/device_service http://[fe80::1]/onvif/device_service";
    full.commandPort = 8000;
    QTest::newRow("every field") << full;

    DiscoverdDevice odd;
    // A link-local IPv6 address with a scope id, next to a port of -1 and INT_MAX channels. This
    // checks that signed 32-bit values and IPv6 addresses survive the stream.
    odd.address = QHostAddress("fe80::1%1");
    odd.ip = "fe80::1";
    odd.port = -1;
    odd.channelCount = INT_MAX;
    // 3000 copies of one character outside Latin-1, giving a long multi-byte string.
    odd.name = QString(3000, QChar(0x4E2D));
    QTest::newRow("IPv6, extremes") << odd;
}

void TestDiscovery::streamRoundTrip()
{
    QFETCH(DiscoverdDevice, device);

    DiscoverdDevice read;
    // fromPayload fills the record passed by reference and returns whether the payload could be
    // read.
    QVERIFY(DiscoverdDevice::fromPayload(device.toPayload(), read));
    QVERIFY2(sameDevice(read, device), qPrintable(describe(read)));
    // Null-ness is compared separately because sameDevice cannot tell a null serial from an empty
    // one. A payload that turned one into the other would fail only here.
    QCOMPARE(read.serial.isNull(), device.serial.isNull());

    // The plain operators give the same form.
    QByteArray bytes;
    {
        // The writer lives in its own scope, so it is gone before a reader opens the same array.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << device;
    }
    QDataStream in(bytes);
    DiscoverdDevice again;
    in >> again;
    // An Ok status together with atEnd shows operator>> reads exactly what operator<< wrote: no
    // item missing and no bytes left over.
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QVERIFY(sameDevice(again, device));
}

// Every field gets a distinct value (7, 11, 22, 33 for the numbers). A swap of two items in the
// payload then shows in the comparisons instead of passing by coincidence.
void TestDiscovery::streamLayout()
{
    DiscoverdDevice device;
    device.address = QHostAddress("10.1.2.3");
    device.serial = "S";
    device.ip = "10.1.2.3";
    device.gateway = "G";
    device.type = 7;
    device.MAC = "M";
    device.name = "N";
    device.model = "Mo";
    device.version = "V";
    device.manufacturer = "Ma";
    device.commandPort = 11;
    device.port = 22;
    device.channelCount = 33;
    device.xaddrs = "X";

    // Items in their stream order, at the stream version of Qt 5.12.
    QDataStream in(device.toPayload());
    // The payload is read with the standard operators at this fixed version, so changing the
    // order, the count or a field's type breaks this test.
    in.setVersion(QDataStream::Qt_5_12);
    QHostAddress address;
    QString serial, ip, gateway, mac, name, model, version, manufacturer, xaddrs;
    qint32 type, commandPort, port, channelCount;
    in >> address >> serial >> ip >> gateway >> type >> mac >> name >> model >> version >> manufacturer
        >> commandPort >> port >> channelCount >> xaddrs;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(address, QHostAddress("10.1.2.3"));
    const QStringList texts{serial, ip, gateway, mac, name, model, version, manufacturer, xaddrs};
    QCOMPARE(texts, QStringList({"S", "10.1.2.3", "G", "M", "N", "Mo", "V", "Ma", "X"}));
    QCOMPARE(QList<qint32>({type, commandPort, port, channelCount}), QList<qint32>({7, 11, 22, 33}));
    // Pins the MIME type string carried with the payload, since a reader matches on the exact
    // text.
    QCOMPARE(QString(DiscoverdDevice::MimeType), QString("yvn:onvif_discovereddevice"));
}

void TestDiscovery::damagedPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    DiscoverdDevice device;
    device.address = QHostAddress("10.0.0.9");
    device.name = "Yard";
    device.xaddrs = "http://10.0.0.9/onvif/device_service";
    const QByteArray good = device.toPayload();

    // Empty input: even the leading address cannot be read.
    QTest::newRow("empty") << QByteArray();
    // Cut in half, the stream ends inside some item, and fromPayload must notice the short read.
    QTest::newRow("cut in half") << good.left(good.size() / 2);
    // Only the last string is one byte short, so all the earlier items read well and the failure
    // shows only at the end.
    QTest::newRow("last byte missing") << good.left(good.size() - 1);
    // Keeps only the first five bytes, which for an IPv4 address in QDataStream form are its
    // protocol byte and its four address bytes. The next four bytes are then read as the length of
    // the serial string.
    QByteArray hugeString = good.left(5);   // the address, then a string claiming 2 GB
    hugeString.append(QByteArray::fromHex("7ffffffe"));
    QTest::newRow("string longer than the payload") << hugeString;
    QTest::newRow("text, not a payload") << QByteArray("rtsp://camera/stream");
}

// The record starts with a name set, so a reader that left old or half-read data behind on failure
// would be caught.
void TestDiscovery::damagedPayload()
{
    QFETCH(QByteArray, payload);
    DiscoverdDevice device;
    device.name = "left over";
    QVERIFY(!DiscoverdDevice::fromPayload(payload, device));
    // After a rejected payload, the output must equal a freshly built record. fromPayload
    // therefore resets it on failure rather than keeping "left over" or partial fields.
    QVERIFY(sameDevice(device, DiscoverdDevice()));
}

// ---------------------------------------------------------------------------
// Reading replies

void TestDiscovery::readProbeMatch_data()
{
    // Each row gives the Scopes and XAddrs texts of one match and the port, six text fields and
    // channel count the reader must produce.
    QTest::addColumn<QString>("scopes");
    QTest::addColumn<QString>("xaddrs");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("fields");   // name, model, serial, MAC, version, manufacturer
    QTest::addColumn<int>("channels");

    const QString service = "http://192.168.1.10:8080/onvif/device_service";
    const QString o = "onvif://www.onvif.org";

    // The service port.
    QTest::newRow("port given") << "" << service << 8080 << kNoFields << 0;
    QTest::newRow("no port") << "" << "http://192.168.1.10/onvif/device_service" << 0 << kNoFields << 0;
    QTest::newRow("two addresses, first has a port")
        << "" << "http://10.0.0.1:81/onvif/device_service http://10.0.0.2:82/onvif/x" << 81 << kNoFields << 0;
    // The second address has port 82, but the first has none, so the result is 0. Later addresses
    // are never used to find a port.
    QTest::newRow("two addresses, first without port")
        << "" << "http://10.0.0.1/onvif/device_service http://10.0.0.2:82/onvif/x" << 0 << kNoFields << 0;
    QTest::newRow("port runs into a path") << "" << "http://10.0.0.3:8000/device_service" << 0 << kNoFields << 0;
    QTest::newRow("no scheme") << "" << "10.0.0.4:80" << 0 << kNoFields << 0;
    QTest::newRow("port out of range") << "" << "http://10.0.0.5:70000/onvif/device_service" << 0
                                       << kNoFields << 0;
    QTest::newRow("IPv6 host") << "" << "http://[fe80::1]/onvif/device_service" << 0 << kNoFields << 0;

    // Scope markers: case-sensitive, values percent-decoded, the last of a kind wins.
    QTest::newRow("all markers")
        << QString("%1/name/Gate %1/hardware/IPC-1 %1/serial/SN9 %1/macaddr/00:11:22:33:44:55 %1/version/1.2 "
                   "%1/manufacturer/Acme %1/VideoSourceNumber/4 %1/type/video_encoder").arg(o)
        << service << 8080 << QStringList({"Gate", "IPC-1", "SN9", "00:11:22:33:44:55", "1.2", "Acme"}) << 4;
    QTest::newRow("percent-encoded name") << QString("%1/name/IP%20Camera").arg(o) << service << 8080
                                          << QStringList({"IP Camera", "", "", "", "", ""}) << 0;
    // As a camera in the field sends them: percent-encoded UTF-8, one scope a line.
    QTest::newRow("multi-line, percent-encoded")
        << QString("\n    " + o + "/type/video_encoder\n    " + o + "/name/Gate%20camera\n    " + o
                   + "/hardware/DS%2D2CD%202142\n    " + o + "/location/city/Caf%C3%A9\n    " + o
                   + "/manufacturer/Caf%C3%A9%20Co\n  ")
        << service << 8080 << QStringList({"Gate camera", "DS-2CD 2142", "", "", "", QString::fromUtf8("Caf\xC3\xA9 Co")})
        << 0;
    // %01 and %00 decode to control characters that are dropped, so "A%01B%00C" yields "ABC".
    QTest::newRow("encoded control characters left out") << QString(o + "/name/A%01B%00C") << service << 8080
                                                          << QStringList({"ABC", "", "", "", "", ""}) << 0;
    QTest::newRow("capital Name ignored") << QString("%1/Name/Gate").arg(o) << service << 8080
                                          << kNoFields << 0;
    QTest::newRow("video sources in lower case") << QString("%1/videosourcenumber/4").arg(o) << service << 8080
                                                 << kNoFields << 4;
    QTest::newRow("video sources not a number") << QString("%1/VideoSourceNumber/four").arg(o) << service << 8080
                                                << kNoFields << 0;
    QTest::newRow("model after hardware") << QString("%1/hardware/HW %1/model/MD").arg(o) << service << 8080
                                          << QStringList({"", "MD", "", "", "", ""}) << 0;
    QTest::newRow("hardware after model") << QString("%1/model/MD %1/hardware/HW").arg(o) << service << 8080
                                          << QStringList({"", "HW", "", "", "", ""}) << 0;
    QTest::newRow("scopes split by line ends and tabs")
        << QString("%1/name/A\n\t%1/hardware/B\r\n%1/serial/C").arg(o) << service << 8080
        << QStringList({"A", "B", "C", "", "", ""}) << 0;
    // "&amp;" is resolved by the XML reader to "&" before the scope is split. The location scope
    // fills no field.
    QTest::newRow("non-ASCII and markup")
        << QString::fromUtf8("%1/name/Cam\xC3\xA9ra&amp;Co %1/location/\xE6\x9D\xB1\xE4\xBA\xAC").arg(o)
        << service << 8080 << QStringList({QString::fromUtf8("Cam\xC3\xA9ra&Co"), "", "", "", "", ""}) << 0;
}

// parseGeneric is called directly with RelatesTo "uuid:x", which answers no probe. It still
// returns true, so RelatesTo is not checked by parseGeneric itself.
void TestDiscovery::readProbeMatch()
{
    QFETCH(QString, scopes);
    QFETCH(QString, xaddrs);
    QFETCH(int, port);
    QFETCH(QStringList, fields);
    QFETCH(int, channels);

    DeviceDiscovery discovery;
    DiscoverdDevice device;
    QVERIFY(discovery.parseGeneric(probeMatchesText("uuid:x", "d", scopes, xaddrs).toUtf8(), &device));
    QCOMPARE(device.port, port);
    // XAddrs is stored verbatim, the whole list of addresses included, even when no port is taken
    // from it.
    QCOMPARE(device.xaddrs, xaddrs);
    QCOMPARE(QStringList({device.name, device.model, device.serial, device.MAC, device.version,
                          device.manufacturer}),
             fields);
    QCOMPARE(device.channelCount, channels);
}

// The same reply with the discovery namespace under two prefixes and as the default namespace. The
// reader must match the namespace, not the prefix text.
void TestDiscovery::readElementNames_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("d:") << "d";
    QTest::newRow("wsdd:") << "wsdd";
    QTest::newRow("default namespace") << "";
}

void TestDiscovery::readElementNames()
{
    QFETCH(QString, prefix);
    DeviceDiscovery discovery;
    DiscoverdDevice device;
    const QString text = probeMatchesText("uuid:x", prefix, "onvif://www.onvif.org/name/Door",
                                          "http://10.0.0.7:8899/onvif/device_service");
    QVERIFY(discovery.parseGeneric(text.toUtf8(), &device));
    QCOMPARE(device.name, QString("Door"));
    QCOMPARE(device.port, 8899);

    // Local names are compared ignoring case.
    DiscoverdDevice upper;
    // replace() changes both the opening and the closing tag, so the document stays well-formed
    // and only the case of the name differs.
    QVERIFY(discovery.parseGeneric(QString(text).replace("XAddrs", "XADDRS").toUtf8(), &upper));
    QCOMPARE(upper.port, 8899);
}

// A port a reply reports is kept only when it is one (1-65535); any other
// number, as a damaged or hostile reply may send, leaves the record without
// a port, in every reader: the plain-XML inquiry answer (HttpPort,
// CommandPort), the Uniview reader's XAddrs and the generic XAddrs reader.
void TestDiscovery::reportedPortsInRange_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<int>("port");
    QTest::newRow("a port") << "8081" << 8081;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("just above") << "65536" << 0;
    QTest::newRow("five digits") << "70000" << 0;
    QTest::newRow("negative") << "-1" << 0;
    // The magnitude 65535 is in range, so this row also catches a reader that drops the sign.
    QTest::newRow("negative five digits") << "-65535" << 0;
    QTest::newRow("zero") << "0" << 0;
    // 4294967376 is 2^32 + 80. A reader that parsed into 64 bits and then cut to 32 would get 80,
    // but this row expects 0.
    QTest::newRow("beyond an int") << "4294967376" << 0;
    QTest::newRow("not a number") << "80a" << 0;
}

// The same reported text is fed to three readers in turn: parseHik, parseUniview and parseGeneric.
// Each must apply the same 1–65535 rule.
void TestDiscovery::reportedPortsInRange()
{
    QFETCH(QString, reported);
    QFETCH(int, port);
    DeviceDiscovery discovery;

    DiscoverdDevice inquiry;
    const QString answer = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch><DeviceDescription>NVR"
                                   "</DeviceDescription><DeviceSN>DS-7608</DeviceSN><CommandPort>%1</CommandPort>"
                                   "<HttpPort>%1</HttpPort></ProbeMatch>")
                               .arg(reported);
    // CommandPort and HttpPort both carry the reported text, and both results are checked.
    // parseHik's return value is not.
    discovery.parseHik(answer.toUtf8(), &inquiry);
    QCOMPARE(inquiry.name, QString("NVR"));
    QCOMPARE(inquiry.port, port);
    QCOMPARE(inquiry.commandPort, port);

    const QString xaddrs = "http://10.0.0.5:" + reported + "/onvif/device_service";
    DiscoverdDevice uniview;
    uniview.port = 8000; // a port an earlier reader found does not stay either
    const QString match =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><SOAP-ENV:Body><tns:ProbeMatches>"
        "<tns:ProbeMatch><tns:Scopes>onvif://www.onvif.org/name/Dome</tns:Scopes><tns:XAddrs>" + xaddrs
        + "</tns:XAddrs></tns:ProbeMatch></tns:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // This reply uses SOAP-ENV and tns prefixes. The name scope must still be read even when the
    // port is rejected.
    discovery.parseUniview(match.toUtf8(), &uniview);
    QCOMPARE(uniview.name, QString("Dome"));
    QCOMPARE(uniview.port, port);

    DiscoverdDevice generic;
    // Empty scopes. Only the port and the stored XAddrs text are checked.
    QVERIFY(discovery.parseGeneric(probeMatchesText("uuid:x", "d", "", xaddrs).toUtf8(), &generic));
    QCOMPARE(generic.port, port);
    QCOMPARE(generic.xaddrs, xaddrs);
}

// addDiscoveredDevice takes ownership only when it returns true. A rejected pointer stays with the
// caller, which is why the duplicate and the over-cap records are deleted here.
void TestDiscovery::keepsOneRecordPerAddressAndPort()
{
    DeviceDiscovery discovery;
    auto record = [](const QString& ip, int port) {
        auto* device = new DiscoverdDevice;
        device->address = QHostAddress(ip);
        device->ip = ip;
        device->port = port;
        return device;
    };

    // Records are keyed by address and port.
    QVERIFY(discovery.addDiscoveredDevice(record("10.0.0.1", 80)));
    DiscoverdDevice* duplicate = record("10.0.0.1", 80);
    QVERIFY(!discovery.addDiscoveredDevice(duplicate));   // not kept: still ours
    delete duplicate;
    // Port 0 is a different key from port 80, so the same address without a port becomes a second
    // record.
    QVERIFY(discovery.addDiscoveredDevice(record("10.0.0.1", 0)));   // same device without a port
    QCOMPARE(discovery.discoveredDeviceCount(), 2);
    // Lookup takes the address and port; an address not added gives a null result.
    QVERIFY(discovery.getDiscoveredDevice(QHostAddress("10.0.0.1"), 80));
    QVERIFY(!discovery.getDiscoveredDevice(QHostAddress("10.0.0.2"), 80));

    // The list is capped.
    int kept = discovery.discoveredDeviceCount();
    for (int i = 0; i < DeviceDiscovery::MaxDiscoveredDevices + 10; ++i) {
        DiscoverdDevice* device = record(QString("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1), 80);
        if (discovery.addDiscoveredDevice(device))
            ++kept;
        else
            delete device;
    }
    QCOMPARE(kept, DeviceDiscovery::MaxDiscoveredDevices);
    QCOMPARE(discovery.discoveredDeviceCount(), DeviceDiscovery::MaxDiscoveredDevices);
}

// ---------------------------------------------------------------------------
// The probe against the fake responder

void TestDiscovery::probeFindsDevices_data()
{
    // Rows list replies for the fake and the devices expected back. The expected order matches the
    // sort in probeFindsDevices, so arrival order does not matter.
    QTest::addColumn<QJsonArray>("replies");
    QTest::addColumn<QVector<DiscoverdDevice>>("expected");   // sorted by ip, then port

    const QString o = "onvif://www.onvif.org";
    const QString x2 = "http://127.0.0.2:8080/onvif/device_service";
    DiscoverdDevice camera = expectedDevice("127.0.0.2", 8080, "Gate", "IPC-1", x2);
    camera.serial = "SN1";
    camera.MAC = "00:11:22:33:44:55";
    camera.manufacturer = "Acme";
    // Expected from the VideoSourceNumber/1 scope.
    camera.channelCount = 1;
    QTest::newRow("one camera")
        << QJsonArray{matchReply("127.0.0.2", {match(x2, QString("%1/name/Gate %1/hardware/IPC-1 %1/serial/SN1 "
                                                                  "%1/macaddr/00:11:22:33:44:55 "
                                                                  "%1/manufacturer/Acme %1/VideoSourceNumber/1")
                                                              .arg(o))})}
        << QVector<DiscoverdDevice>{camera};

    const QString x3 = "http://127.0.0.3/onvif/device_service";
    QTest::newRow("two devices, two senders")
        << QJsonArray{matchReply("127.0.0.3", {match(x3, o + "/name/Recorder")}),
                      matchReply("127.0.0.2", {match(x2, o + "/name/Gate " + o + "/hardware/IPC-1")})}
        << QVector<DiscoverdDevice>{expectedDevice("127.0.0.2", 8080, "Gate", "IPC-1", x2),
                                    expectedDevice("127.0.0.3", 0, "Recorder", "", x3)};

    const QString x9 = "http://127.0.0.2:9000/onvif/device_service";
    // One datagram carrying two matches from the same sender must give two records, told apart
    // only by port.
    QTest::newRow("two matches in one reply")
        << QJsonArray{matchReply("127.0.0.2", {match(x2, o + "/name/A"), match(x9, o + "/name/B")})}
        << QVector<DiscoverdDevice>{expectedDevice("127.0.0.2", 8080, "A", "", x2),
                                    expectedDevice("127.0.0.2", 9000, "B", "", x9)};

    // As cameras in the field answer: percent-encoded scopes, one a line.
    QTest::newRow("percent-encoded scopes on several lines")
        << QJsonArray{matchReply("127.0.0.2", {match(x2, "\n    " + o + "/type/video_encoder\n    " + o
                                                             + "/name/Gate%20camera\n    " + o
                                                             + "/hardware/DS%2D2CD2142FWD\n  ")})}
        << QVector<DiscoverdDevice>{expectedDevice("127.0.0.2", 8080, "Gate camera", "DS-2CD2142FWD", x2)};

    // With no XAddrs, the ip and address can only come from the datagram's sender, 127.0.0.4. The
    // port stays 0 and xaddrs stays empty.
    QTest::newRow("no XAddrs")
        << QJsonArray{matchReply("127.0.0.4", {match(QString(), o + "/name/Hidden")})}
        << QVector<DiscoverdDevice>{expectedDevice("127.0.0.4", 0, "Hidden", "", "")};
}

void TestDiscovery::probeFindsDevices()
{
    // The probe tests need the loopback setup of the private network namespace. Elsewhere they
    // skip rather than fail.
    if (!FakeDiscovery::insideTestNamespace())
        QSKIP("needs the private test network namespace (tools/netns-run)");
    QFETCH(QJsonArray, replies);
    QFETCH(QVector<DiscoverdDevice>, expected);

    FakeDiscovery fake;
    QVERIFY(startFake(fake, QJsonObject{{"replies", replies}}));
    DeviceDiscovery discovery;
    Reports reports(discovery);
    // Points the probe at the group but at the fake's port, so it reaches the fake rather than
    // real devices on the protocol's usual port.
    QVERIFY(discovery.setDiscoveryEndpoint(QHostAddress(kGroup), fake.port()));
    discovery.Probe();
    // No error may be emitted while Probe() runs, before any reply has been handled.
    QVERIFY(reports.errors.isEmpty());

    // The probe reached the responder with its MessageID.
    const QString messageId = discovery.probeMessageId();
    // The message id is a braced lowercase uuid after "uuid:": 32 hex digits plus 4 hyphens make
    // the 36 characters.
    QVERIFY2(QRegularExpression("^uuid:\\{[0-9a-f-]{36}\\}$").match(messageId).hasMatch(), qPrintable(messageId));
    // The QTRY macros spin the event loop while waiting, which is also when the discovery reads
    // replies and emits.
    QTRY_VERIFY_WITH_TIMEOUT(fake.hasLineStartingWith("PROBE " + messageId + " FROM 127.0.0.1:"), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(reports.devices.size(), expected.size(), 10000);
    QVector<DiscoverdDevice> found = reports.devices;
    // IPs are compared as text, then by port. This matches the order of the expected vectors in
    // probeFindsDevices_data.
    std::sort(found.begin(), found.end(), [](const DiscoverdDevice& a, const DiscoverdDevice& b) {
        return a.ip != b.ip ? a.ip < b.ip : a.port < b.port;
    });
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(sameDevice(found[i], expected[i]),
                 qPrintable(describe(found[i]) + "\nexpected " + describe(expected[i])));
    // The kept record count must equal the reports, so no match was stored twice.
    QCOMPARE(discovery.discoveredDeviceCount(), expected.size());
}

// Of ten replies only the last, "Good", answers the probe properly. The other nine must each be
// rejected with one log line: 2 for an unknown RelatesTo, 6 not well-formed (junk, plain text,
// truncated, DOCTYPE, undeclared prefix, empty), and 1 Hello. That makes 2 + 6 + 1 = 9, which is
// replies.size() - 1.
void TestDiscovery::onlyAnswersToOurProbeCount()
{
    if (!FakeDiscovery::insideTestNamespace())
        QSKIP("needs the private test network namespace (tools/netns-run)");

    const QString from = "127.0.0.2";   // one sender, so the replies arrive in order
    const QString xaddrs = "http://127.0.0.2:80/onvif/device_service";
    const QString hello =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header><a:RelatesTo>{relatesTo}</a:RelatesTo>"
        "</s:Header><s:Body><d:Hello><d:XAddrs>" + xaddrs + "</d:XAddrs></d:Hello></s:Body></s:Envelope>";
    const QString withDoctype =
        probeMatchesText("{relatesTo}", "d", "onvif://www.onvif.org/name/&a;", xaddrs)
            .replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                     "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\">]>");
    // replace() turns every "d:" element prefix into "q:", but the declaration "xmlns:d" contains
    // no "d:", so the prefix q is never declared.
    const QString undeclaredPrefix = QString(probeMatchesText("{relatesTo}", "d", "", xaddrs)).replace("d:", "q:");
    const QJsonArray replies{
        matchReply(from, {match(xaddrs, "onvif://www.onvif.org/name/NoRelatesTo")}, {{"relatesTo", "none"}}),
        matchReply(from, {match(xaddrs, "onvif://www.onvif.org/name/Stranger")},
                   {{"relatesTo", "uuid:{00000000-0000-0000-0000-000000000000}"}}),
        QJsonObject{{"kind", "junk"}, {"from", from}, {"size", 300}},
        rawReply(from, "Just some text, not XML at all."),
        matchReply(from, {match(xaddrs, "onvif://www.onvif.org/name/Truncated")}, {{"truncate", 700}}),
        rawReply(from, hello),
        rawReply(from, withDoctype),
        rawReply(from, undeclaredPrefix),
        rawReply(from, ""),
        matchReply(from, {match(xaddrs, "onvif://www.onvif.org/name/Good")}),
    };

    FakeDiscovery fake;
    QVERIFY(startFake(fake, QJsonObject{{"replies", replies}}));
    DeviceDiscovery discovery;
    Reports reports(discovery);
    QVERIFY(discovery.setDiscoveryEndpoint(QHostAddress(kGroup), fake.port()));
    // Installed after setup and just before Probe(), so the capture sees the messages from
    // handling the replies.
    LogCapture log;
    discovery.Probe();

    QTRY_COMPARE_WITH_TIMEOUT(reports.devices.size(), 1, 10000);
    QCOMPARE(reports.devices[0].name, QString("Good"));
    QCOMPARE(reports.devices[0].ip, from);
    QCOMPARE(discovery.discoveredDeviceCount(), 1);

    // Each rejected datagram leaves one clear, short line.
    QStringList ignored;
    for (const QString& line : qAsConst(log.errors)) {
        if (line.contains("ignored datagram from \"127.0.0.2\""))
            ignored << line;
    }
    QVERIFY2(ignored.size() == replies.size() - 1, qPrintable(log.errors.join('\n')));
    // The three filters use separate phrases. Together with the total above, they show each
    // rejected datagram is classified exactly once.
    QVERIFY(ignored.filter("answers no probe of ours").size() == 2);
    QVERIFY(ignored.filter("not well-formed XML").size() == 6);
    QVERIFY(ignored.filter("not a ProbeMatches reply").size() == 1);
    // Some rejected datagrams here run to hundreds of bytes. A line that quoted such a datagram
    // whole could exceed this bound.
    QVERIFY2(log.longest < 600, qPrintable(QString::number(log.longest)));
}

void TestDiscovery::oversizedDatagramsAndBursts()
{
    if (!FakeDiscovery::insideTestNamespace())
        QSKIP("needs the private test network namespace (tools/netns-run)");

    const QString from = "127.0.0.2";
    const QString xaddrs = "http://127.0.0.2:80/onvif/device_service";
    // 4096 bytes past the limit, so the padded match cannot be accepted through a small rounding
    // slack.
    const int oversized = DeviceDiscovery::MaxDatagramSize + 4096;
    const QJsonArray replies{
        // A real match padded past the limit, and large junk: both dropped unread.
        matchReply(from, {match(xaddrs, "onvif://www.onvif.org/name/Padded")}, {{"padTo", oversized}}),
        QJsonObject{{"kind", "junk"}, {"from", from}, {"size", 65000}},
        // Large junk under the limit: read, rejected, logged briefly.
        QJsonObject{{"kind", "junk"}, {"from", from}, {"size", DeviceDiscovery::MaxDatagramSize - 100}},
        // A burst of a thousand small junk datagrams.
        QJsonObject{{"kind", "junk"}, {"from", from}, {"size", 200}, {"repeat", 1000}},
    };

    FakeDiscovery fake;
    // chunk and intervalMs are settings of the fake. Only the replies and their order are checked
    // here.
    QVERIFY(startFake(fake, QJsonObject{{"replies", replies}, {"chunk", 16}, {"intervalMs", 5}}));
    DeviceDiscovery discovery;
    Reports reports(discovery);
    QVERIFY(discovery.setDiscoveryEndpoint(QHostAddress(kGroup), fake.port()));
    QUdpSocket marker;
    QVERIFY(marker.bind(QHostAddress(from), 0));
    LogCapture log;
    discovery.Probe();

    // The marker is sent only after the fake has logged a line starting with "SENT ".
    QTRY_VERIFY_WITH_TIMEOUT(fake.hasLineStartingWith("SENT "), 30000);
    // The marker carries the real probe id as RelatesTo and port 81, which no fake reply uses.
    // countFrom(from, 81) therefore counts only it.
    const QByteArray markerReply = probeMatchesText(discovery.probeMessageId(), "d", "onvif://www.onvif.org/name/Marker",
                                                    "http://127.0.0.2:81/onvif/device_service").toUtf8();
    QVERIFY(sendUntil(fake, marker, markerReply, [&] { return reports.countFrom(from, 81) >= 1; }));
    // Every reported device must be the marker. The padded match, though a valid reply, must not
    // be reported.
    for (const DiscoverdDevice& device : qAsConst(reports.devices))
        QCOMPARE(device.name, QString("Marker"));
    QCOMPARE(discovery.discoveredDeviceCount(), 1);
    // At least one datagram over the size limit must be logged as dropped. The log line length
    // stays bounded as in the previous test.
    QVERIFY2(log.errors.filter("dropped a datagram of").size() >= 1, qPrintable(log.errors.mid(0, 5).join('\n')));
    QVERIFY2(log.longest < 600, qPrintable(QString::number(log.longest)));
}

void TestDiscovery::duplicateRepliesLeakNothing()
{
    if (!FakeDiscovery::insideTestNamespace())
        QSKIP("needs the private test network namespace (tools/netns-run)");

    const QString from = "127.0.0.2";
    // 400 copies of the same match from one sender, all for port 80.
    const int burst = 400;
    const QJsonArray replies{
        matchReply(from, {match("http://127.0.0.2:80/onvif/device_service", "onvif://www.onvif.org/name/Same")},
                   {{"repeat", burst}}),
    };
    FakeDiscovery fake;
    QVERIFY(startFake(fake, QJsonObject{{"replies", replies}, {"chunk", 16}, {"intervalMs", 5}}));
    DeviceDiscovery discovery;
    // Counted, not copied: a kept copy would hold on to memory of its own.
    int duplicates = 0;
    int last = 0;
    // The ternary picks which counter to increment: port 80 counts a duplicate, any other port
    // from the sender counts the last reply.
    connect(&discovery, &DeviceDiscovery::signal_deviceDiscovered, [&](DiscoverdDevice& device) {
        if (device.ip == from)
            ++(device.port == 80 ? duplicates : last);
    });
    QVERIFY(discovery.setDiscoveryEndpoint(QHostAddress(kGroup), fake.port()));
    QUdpSocket marker;
    QVERIFY(marker.bind(QHostAddress(from), 0));
    LogCapture quiet;   // keeps the output short; stores nothing per datagram

    discovery.Probe();
    // The baseline is read after Probe(), so the probe's own setup is not counted as growth.
    const long long before = g_liveAllocations.load();
    QTRY_VERIFY_WITH_TIMEOUT(fake.hasLineStartingWith("SENT "), 30000);
    const QByteArray lastReply = probeMatchesText(discovery.probeMessageId(), "d", "onvif://www.onvif.org/name/Last",
                                                  "http://127.0.0.2:81/onvif/device_service").toUtf8();
    QVERIFY(sendUntil(fake, marker, lastReply, [&] { return last >= 1; }));
    // The counter covers every heap block in the process, including sockets, the event loop and
    // logging, so some growth is expected without a leak.
    const long long growth = g_liveAllocations.load() - before;

    // A busy receiver may drop part of the burst, but most of it arrives.
    QVERIFY2(duplicates >= 40, qPrintable(QString::number(duplicates)));
    // One record for port 80 and one for the marker on 81, however many duplicates arrived.
    QCOMPARE(discovery.discoveredDeviceCount(), 2);
    // Every reply was reported, but only the two records are kept.
    QVERIFY2(growth < duplicates / 4,
             qPrintable(QString("%1 blocks more after %2 duplicate replies").arg(growth).arg(duplicates)));
}

void TestDiscovery::fullListIgnoresNewDevices()
{
    if (!FakeDiscovery::insideTestNamespace())
        QSKIP("needs the private test network namespace (tools/netns-run)");

    const QString from = "127.0.0.2";
    const QJsonArray replies{
        matchReply(from, {match("http://127.0.0.2:9090/onvif/device_service", "onvif://www.onvif.org/name/New")}),
        matchReply(from, {match("http://127.0.0.2:8080/onvif/device_service", "onvif://www.onvif.org/name/Known")}),
    };
    FakeDiscovery fake;
    QVERIFY(startFake(fake, QJsonObject{{"replies", replies}}));
    DeviceDiscovery discovery;
    Reports reports(discovery);
    QVERIFY(discovery.setDiscoveryEndpoint(QHostAddress(kGroup), fake.port()));

    // Fill the list: the known device and others up to the cap.
    auto* known = new DiscoverdDevice;
    known->address = QHostAddress(from);
    known->port = 8080;
    QVERIFY(discovery.addDiscoveredDevice(known));
    // The other addresses, 10.9.(i/250).(i%250+1), are distinct for every i below the cap. Each
    // add must succeed, leaving the list exactly full.
    for (int i = 1; i < DeviceDiscovery::MaxDiscoveredDevices; ++i) {
        auto* device = new DiscoverdDevice;
        device->address = QHostAddress(QString("10.9.%1.%2").arg(i / 250).arg(i % 250 + 1));
        QVERIFY(discovery.addDiscoveredDevice(device));
    }

    LogCapture log;
    discovery.Probe();
    // Only "Known" may be reported. The new device on port 9090 is neither stored nor reported.
    QTRY_COMPARE_WITH_TIMEOUT(reports.devices.size(), 1, 10000);
    QCOMPARE(reports.devices[0].name, QString("Known"));
    QCOMPARE(discovery.discoveredDeviceCount(), DeviceDiscovery::MaxDiscoveredDevices);
    QVERIFY(!discovery.getDiscoveredDevice(QHostAddress(from), 9090));
    // The one turned-away device gives exactly one "full" line.
    QCOMPARE(log.errors.filter("list of discovered devices full").size(), 1);
}

void TestDiscovery::joinFailureIsReported()
{
    // The test runs itself as a child in a fresh network namespace with the environment variable
    // set. This branch is that child, where no route exists to the group.
    if (qgetenv("VELMORA_DISCOVERY_ISOLATED") == "1") {
        // In a network namespace of its own with no interface up: no route
        // for the group, so joining fails.
        DeviceDiscovery discovery;
        Reports reports(discovery);
        discovery.Probe();
        QCOMPARE(reports.errors, QStringList{"FAILED - Joining multicast group:239.255.255.250"});
        // The join failure stops Probe() before a message id is made.
        QVERIFY(discovery.probeMessageId().isEmpty());   // no probe was built or sent
        return;
    }

    // unshare --net runs this same binary with only this test function named, so the child runs
    // just this branch. Merged channels put unshare's own errors into the same output.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_DISCOVERY_ISOLATED", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"--net", QCoreApplication::applicationFilePath(), "joinFailureIsReported"});
    // Where unshare cannot start, or cannot create the namespace (reported by unshare on its
    // output), the test skips rather than fails.
    if (!child.waitForStarted(10000))
        QSKIP("unshare is not available");
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains("unshare failed") || output.contains("unshare:"))
        QSKIP(qPrintable("cannot make a network namespace here: " + output.left(200)));
    QVERIFY2(child.exitCode() == 0, qPrintable(output));
    // The child must exit cleanly and print QtTest's plain-text PASS line for this function. A
    // skip or a crash in the child does not count as success.
    QVERIFY2(output.contains("PASS   : TestDiscovery::joinFailureIsReported()"), qPrintable(output));
}

void TestDiscovery::extendedProbe()
{
    if (!FakeDiscovery::insideTestNamespace())
        QSKIP("needs the private test network namespace (tools/netns-run)");

    const QString inquiryAnswer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch><Uuid>{uuid}</Uuid><Types>inquiry</Types>"
        "<DeviceType>139</DeviceType><DeviceDescription>DS-2CD2043</DeviceDescription>"
        "<DeviceSN>DS-2CD2043G0-I20200101</DeviceSN><CommandPort>8000</CommandPort><HttpPort>8081</HttpPort>"
        "<MAC>aa-bb-cc-dd-ee-ff</MAC><IPv4Address>127.0.0.2</IPv4Address><IPv4Gateway>127.0.0.254</IPv4Gateway>"
        "<SoftwareVersion>V5.6.3</SoftwareVersion><DigitalChannelNum>2</DigitalChannelNum></ProbeMatch>";
    QJsonObject answer = rawReply("127.0.0.2", inquiryAnswer);
    answer.insert("on", "inquiry");
    // Differs from the kept answer only in its Uuid text and sender, and must not appear among the
    // devices.
    QJsonObject strayAnswer = rawReply("127.0.0.4", QString(inquiryAnswer).replace("{uuid}", "not-our-uuid"));
    strayAnswer.insert("on", "inquiry");
    const QString o = "onvif://www.onvif.org";
    const QJsonArray replies{
        answer,
        strayAnswer,
        matchReply("127.0.0.3", {match("http://127.0.0.3/onvif/device_service",
                                       o + "/name/Dome " + o + "/hardware/IPC3 " + o + "/VideoSourceNumber/1")}),
        matchReply("127.0.0.1", {match("http://127.0.0.1/onvif/device_service", o + "/name/Self")}),
        matchReply("127.0.0.5", {match("http://127.0.0.5/onvif/device_service", o + "/name/Stranger")},
                   {{"on", "any"}, {"relatesTo", "none"}}),
    };

    FakeDiscovery fake;
    QVERIFY(startFake(fake, QJsonObject{{"replies", replies}}));
    DeviceDiscovery discovery;
    Reports reports(discovery);
    QSignalSpy finished(&discovery, &DeviceDiscovery::finished);
    QVERIFY(discovery.setDiscoveryEndpoint(QHostAddress(kGroup), fake.port()));

    discovery.process();   // returns after its answer window of about ten seconds

    // finished is emitted exactly once per process() call.
    QCOMPARE(finished.count(), 1);
    QVERIFY(discovery.isLocalIp(QHostAddress("127.0.0.1")));
    QVERIFY(!discovery.isLocalIp(QHostAddress("127.0.0.2")));
    // Unlike Probe()'s braced random id, these three lines require the exact identifiers process()
    // sends.
    QVERIFY(fake.hasLineStartingWith("INQUIRY 304646F5-9268-42C3-9C6B-F83C3788C7CB FROM 127.0.0.1:"));
    QVERIFY(fake.hasLineStartingWith("PROBE urn:uuid:52C215CF-7734-4fec-AAEF-2613D6D44A03 FROM 127.0.0.1:"));
    QVERIFY(fake.hasLineStartingWith("PROBE urn:uuid:8AFEDF99-5A47-4b55-BFDC-80ECD4D5A55F FROM 127.0.0.1:"));

    QStringList senders;
    for (const DiscoverdDevice& device : qAsConst(reports.devices))
        senders << device.address.toString();
    senders.removeDuplicates();
    senders.sort();
    // Duplicates are removed first, because one device may be reported by more than one of
    // process()'s probes.
    QCOMPARE(senders, QStringList({"127.0.0.2", "127.0.0.3"}));

    // Dereferencing the find_if results relies on the senders check above having proved both
    // devices present.
    const auto hik = std::find_if(reports.devices.begin(), reports.devices.end(),
                                  [](const DiscoverdDevice& d) { return d.address == QHostAddress("127.0.0.2"); });
    QCOMPARE(hik->name, QString("DS-2CD2043"));
    QCOMPARE(hik->serial, QString("DS-2CD2043G0-I20200101"));
    // The inquiry answer carries no separate model, so the serial (DeviceSN) fills both fields.
    // The name comes from DeviceDescription.
    QCOMPARE(hik->model, hik->serial);
    // HttpPort becomes the port and CommandPort the commandPort; DigitalChannelNum gives the
    // channel count.
    QCOMPARE(hik->port, 8081);
    QCOMPARE(hik->commandPort, 8000);
    QCOMPARE(hik->channelCount, 2);
    QCOMPARE(hik->gateway, QString("127.0.0.254"));
    QCOMPARE(hik->MAC, QString("aa-bb-cc-dd-ee-ff"));
    QCOMPARE(hik->version, QString("V5.6.3"));
    QCOMPARE(hik->ip, QString("127.0.0.2"));

    const auto dome = std::find_if(reports.devices.begin(), reports.devices.end(),
                                   [](const DiscoverdDevice& d) { return d.address == QHostAddress("127.0.0.3"); });
    QCOMPARE(dome->name, QString("Dome"));
    QCOMPARE(dome->model, QString("IPC3"));
    QCOMPARE(dome->channelCount, 1);
    // The Dome's XAddrs has no port, so its port stays 0.
    QCOMPARE(dome->port, 0);
    QCOMPARE(discovery.discoveredDeviceCount(), 2);
}

// Runs the tests under a QCoreApplication with no GUI. Its event loop drives the socket reads that
// the QTRY waits depend on.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
