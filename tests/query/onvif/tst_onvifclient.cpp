// The ONVIF client against the fake ONVIF device (tools/fake-device), over
// loopback in the private test namespace. Every declared field that the
// client reads is compared with what the fake sent, so a wrong element name,
// namespace or cardinality in the interface header shows as a failure.

#include <QDomDocument>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>
#include <memory>

#include "fakedevice.h"
#include "fakediscovery.h"
#include "hostilehttpserver.h"
#include "../querytestsupport.h"
#include "query/onvif/yvn_onvifdevicemanagement.h"

namespace {

const QString User = QStringLiteral("admin");
const QString Password = QStringLiteral("Pa55:w@rd/\"x\"");

// A recorder with two channels (channel 1 PTZ), five recordings a channel on
// one day, search pages of at most three results, and WS-Security login.
QJsonObject deviceConfig(const QJsonObject& changes = QJsonObject())
{
    QJsonObject config{{"protocol", "onvif"},
                       {"channels", 2},
                       {"ptzChannels", QJsonArray{1}},
                       {"rtspPort", 554},
                       {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 5}, {"pageLimit", 3}}},
                       {"auth", QJsonObject{{"scheme", "wsse"}, {"user", User}, {"password", Password}}}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        config.insert(it.key(), it.value());
    return config;
}

QString deviceAddress(const FakeDevice& device)
{
    return device.baseUrl() + QStringLiteral("/onvif/device_service");
}

std::unique_ptr<YVN_OnvifDeviceManagement> client(const FakeDevice& device,
                                                  OnvifAuthenticationType type = OnvifAuthenticationWsseDigest,
                                                  const QString& password = Password)
{
    auto onvif = std::make_unique<YVN_OnvifDeviceManagement>();
    onvif->SetLogin(User, password, type);
    onvif->SetDefaultAddress_DeviceServices(deviceAddress(device));
    return onvif;
}

// The operation of a logged request: the local name of its body's first element.
QString operation(const QJsonObject& request)
{
    QDomDocument doc;
    if (!doc.setContent(FakeDevice::body(request), true))
        return QString();
    const QDomElement body = doc.documentElement().firstChildElement().nextSiblingElement();
    const QDomElement op = (body.isNull() ? doc.documentElement().firstChildElement() : body).firstChildElement();
    return op.localName();
}

// "path operation" of every logged request, in order.
QStringList calls(const FakeDevice& device)
{
    QStringList list;
    for (const QJsonObject& request : device.requests())
        list.append(request.value("path").toString() + QLatin1Char(' ') + operation(request));
    return list;
}

QString text(const QString* value)
{
    return value ? *value : QStringLiteral("<none>");
}

} // namespace

class TestOnvifClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void authentication_data();
    void authentication();
    void clockWithoutLogin();
    void capabilitiesFillTheAddresses();
    void secondCapabilitiesKeepsAbsentAddresses();
    void serviceList();
    void videoSourcesAndConfigurations();
    void profilesWithAndWithoutOptionalParts();
    void streamAndSnapshotUris_data();
    void streamAndSnapshotUris();
    void servicesReachTheirOwnPaths();
    void fallbackAddresses();
    void pagedRecordingSearch();
    void eventSearch();
    void recordingService();
    void replayService();
    void displayPaneConfiguration_data();
    void displayPaneConfiguration();
    void deviceIOAndPtz();
    void hangEndsEveryCallWithinItsTimeout();
    void endlessAnswerStopsAtTheCap();
    void copiesOutliveTheAnswers();
    void getUsersLogsNoPassword();
    void probeReachesTheDiscoveryGroup();
    void loginAndAddressesAreCut();

    void failuresKeepTheirReason_data();
    void failuresKeepTheirReason();
    void faultReasonIsCutAndMasked();
    void absentEncoderValuesStayAbsent();
    void servicesOnAnotherHostUseTheConfiguredOne();
    void clockRefusedWithoutLogin();
    void reportedAddressForms();
    void oddFaultsAreRead_data();
    void oddFaultsAreRead();
};

void TestOnvifClient::initTestCase()
{
    if (qgetenv("VELMORA_IN_NETNS") != "1")
        QSKIP("runs only inside the private test network namespace (tools/netns-run)");
}

// WS-Security text and digest and HTTP digest pass the fake's own check; a
// wrong password is refused and the operation gives false.
void TestOnvifClient::authentication_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("wsse digest") << "wsse" << int(OnvifAuthenticationWsseDigest) << Password << true;
    QTest::newRow("wsse text") << "wsse" << int(OnvifAuthenticationWsseText) << Password << true;
    QTest::newRow("wsse digest, wrong password") << "wsse" << int(OnvifAuthenticationWsseDigest) << "wrong" << false;
    QTest::newRow("wsse text, wrong password") << "wsse" << int(OnvifAuthenticationWsseText) << "wrong" << false;
    QTest::newRow("no login at a wsse device") << "wsse" << int(OnvifAuthenticationNone) << Password << false;
    QTest::newRow("http digest") << "digest" << int(OnvifAuthenticationHttpDigest) << Password << true;
    QTest::newRow("http digest, wrong password") << "digest" << int(OnvifAuthenticationHttpDigest) << "wrong" << false;
}

void TestOnvifClient::authentication()
{
    QFETCH(QString, scheme);
    QFETCH(int, type);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    FakeDevice device;
    QJsonObject config = deviceConfig();
    config.insert("auth", QJsonObject{{"scheme", scheme}, {"user", User}, {"password", Password}});
    QVERIFY2(device.start(config), qPrintable(device.errorString()));
    auto onvif = client(device, OnvifAuthenticationType(type), password);

    QCOMPARE(onvif->GetDeviceInformation(), accepted);
    const QList<QJsonObject> seen = device.requests();
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last().value("auth").toString().startsWith("accepted"), accepted);
    if (accepted) {
        QCOMPARE(onvif->manufacturer, QString("Velmora Fake"));
        QCOMPARE(onvif->model, QString("FD-1000"));
        QCOMPARE(onvif->firmwareVersion, QString("V1.0.0"));
        QCOMPARE(onvif->serialNumber, QString("FD0000000001"));
        QCOMPARE(onvif->hardwareId, QString("HW-A"));
    } else {
        QVERIFY(onvif->manufacturer.isNull());
    }
    if (type == OnvifAuthenticationHttpDigest) {
        // The first request meets the challenge, the second answers it.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.first().value("status").toInt(), 401);
        QVERIFY(FakeDevice::header(seen.last(), "Authorization").startsWith("Digest "));
    } else {
        QCOMPARE(seen.size(), 1);
        const QByteArray body = FakeDevice::body(seen.last());
        QCOMPARE(body.contains("UsernameToken"), type != OnvifAuthenticationNone);
        QVERIFY(!body.contains(Password.toUtf8()));
    }
    // The second call of the same client authenticates again by itself.
    QCOMPARE(onvif->GetDeviceInformation(), accepted);
}

// The clock is public: no login, and no authentication header either.
void TestOnvifClient::clockWithoutLogin()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    YVN_OnvifDeviceManagement onvif;
    onvif.SetDefaultAddress_DeviceServices(deviceAddress(device));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    QVERIFY(onvif.GetDateAndTime());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);
    const tm& utc = onvif.utcDateTime;
    const QDateTime answered(QDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday),
                             QTime(utc.tm_hour, utc.tm_min, utc.tm_sec), Qt::UTC);
    QVERIFY2(answered >= before && answered <= after, qPrintable(answered.toString(Qt::ISODate)));
    QCOMPARE(onvif.localDateTime.tm_mday, QDateTime::currentDateTime().date().day());
    QCOMPARE(onvif.utcDateTime.tm_wday, 0); // only the six fields are written
    QCOMPARE(onvif.timeZone, QString("CST-8:00:00"));
    QCOMPARE(device.requests().last().value("auth").toString(), QString("none"));

    tm otherUtc{};
    tm otherLocal{};
    QVERIFY(onvif.getDateAndTime(deviceAddress(device), User, Password, otherUtc, otherLocal));
    QCOMPARE(otherUtc.tm_year, utc.tm_year);
    QVERIFY(!FakeDevice::body(device.requests().last()).contains("Security"));
}

void TestOnvifClient::capabilitiesFillTheAddresses()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    const QString base = device.baseUrl() + "/onvif/";
    const QList<QPair<const char*, QString>> expected = {
        {onvif->xaddrAnalytics.get(), "analytics_service"}, {onvif->xaddrDevice.get(), "device_service"},
        {onvif->xaddrEvents.get(), "event_service"},        {onvif->xaddrImaging.get(), "imaging_service"},
        {onvif->xaddrMedia.get(), "media_service"},         {onvif->xaddrPTZ.get(), "ptz_service"},
        {onvif->xaddrDeviceIO.get(), "deviceio_service"},   {onvif->xaddrDisplay.get(), "display_service"},
        {onvif->xaddrRecording.get(), "recording_service"}, {onvif->xaddrSearch.get(), "search_service"},
        {onvif->xaddrReplay.get(), "replay_service"}};
    for (const auto& address : expected)
        QCOMPARE(QString::fromUtf8(address.first), base + address.second);

    const tt__Capabilities* caps = onvif->capabilities.get();
    QVERIFY(caps && caps->Analytics && caps->Device && caps->Events && caps->Imaging && caps->Media && caps->PTZ);
    QVERIFY(caps->Analytics->RuleSupport);
    QVERIFY(caps->Events->WSPullPointSupport);
    QVERIFY(!caps->Events->WSPausableSubscriptionManagerInterfaceSupport);
    QVERIFY(caps->Media->StreamingCapabilities && caps->Media->StreamingCapabilities->RTP_USCORERTSP_USCORETCP
            && *caps->Media->StreamingCapabilities->RTP_USCORERTSP_USCORETCP);
    QVERIFY(caps->Extension && caps->Extension->Recording && caps->Extension->DeviceIO);
    QCOMPARE(caps->Extension->DeviceIO->VideoSources, 2);
    QCOMPARE(caps->Extension->DeviceIO->RelayOutputs, 2);
    QCOMPARE(caps->Extension->Recording->MaxStringLength, 64);
    QVERIFY(caps->Extension->Recording->MediaProfileSource);
    QVERIFY(!caps->Extension->Search->MetadataSearch);
}

// Without Extension the five extension addresses stay as an earlier answer
// left them; the addresses the answer has are overwritten.
void TestOnvifClient::secondCapabilitiesKeepsAbsentAddresses()
{
    FakeDevice first;
    FakeDevice second;
    QVERIFY2(first.start(deviceConfig()), qPrintable(first.errorString()));
    QVERIFY2(second.start(deviceConfig({{"onvif", QJsonObject{{"extension", false}}}})), qPrintable(second.errorString()));

    auto fresh = client(second);
    QVERIFY(fresh->GetDeviceCapabilities());
    QVERIFY(!fresh->capabilities->Extension);
    for (const char* address : {fresh->xaddrDeviceIO.get(), fresh->xaddrDisplay.get(), fresh->xaddrRecording.get(),
                                fresh->xaddrSearch.get(), fresh->xaddrReplay.get()})
        QCOMPARE(address[0], '\0');

    auto onvif = client(first);
    QVERIFY(onvif->GetDeviceCapabilities());
    onvif->SetDefaultAddress_DeviceServices(deviceAddress(second));
    QVERIFY(onvif->GetDeviceCapabilities());
    QCOMPARE(QString(onvif->xaddrMedia.get()), second.baseUrl() + "/onvif/media_service");
    QCOMPARE(QString(onvif->xaddrDevice.get()), second.baseUrl() + "/onvif/device_service");
    QCOMPARE(QString(onvif->xaddrRecording.get()), first.baseUrl() + "/onvif/recording_service");
    QCOMPARE(QString(onvif->xaddrReplay.get()), first.baseUrl() + "/onvif/replay_service");
    QVERIFY(!onvif->capabilities->Extension);
}

void TestOnvifClient::serviceList()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QCOMPARE(onvif->XAddrFromId("tds"), QString());
    QVERIFY(!onvif->ServiceNamespaceFromId("tds"));
    QVERIFY(onvif->GetDeviceServices());
    QCOMPARE(int(onvif->services.size()), 12);
    QCOMPARE(onvif->XAddrFromId("ns1"), device.baseUrl() + "/onvif/media2_service");
    QCOMPARE(onvif->XAddrFromId("trp"), device.baseUrl() + "/onvif/replay_service");
    QCOMPARE(onvif->ServiceNamespaceFromId("tse")->serviceNamespace, QString("http://www.onvif.org/ver10/search/wsdl"));
    // Imaging and analytics (ver20) are not in the engine's table: no prefix.
    int unknown = 0;
    for (const auto& entry : onvif->services)
        unknown += entry->prefix.isEmpty() ? 1 : 0;
    QCOMPARE(unknown, 2);
    QCOMPARE(onvif->ServiceIdFromNamespace("http://www.onvif.org/ver20/media/wsdl"), QString("ns1"));
    QCOMPARE(onvif->ServiceIdFromNamespace("urn:unknown"), QString());
    QVERIFY(onvif->servicesResponse && onvif->servicesResponse->Service.size() == 12);
    QCOMPARE(onvif->servicesResponse->Service[0]->Version->Major, 18);

    // A second call lists every service again; the first entry wins.
    QVERIFY(onvif->GetDeviceServices());
    QCOMPARE(int(onvif->services.size()), 24);
    QCOMPARE(onvif->XAddrFromId("ns1"), device.baseUrl() + "/onvif/media2_service");

    QVERIFY(onvif->GetDeviceServiceCapabilities());
    const tds__DeviceServiceCapabilities* caps = onvif->serviceCapabilitiesResponse->Capabilities;
    QVERIFY(caps && caps->Security && caps->Security->HttpDigest && *caps->Security->HttpDigest);
    QCOMPARE(*caps->Security->MaxUsers, 32);
    QVERIFY(caps->Network->NTP && *caps->Network->NTP == 1);
    QVERIFY(onvif->GetServices(deviceAddress(device)));
    QVERIFY(onvif->GetServiceCapabilities(deviceAddress(device)));
    QVERIFY(onvif->GetSystemUris());
    QVERIFY(onvif->GetZeroConfiguration());
    QVERIFY(onvif->GetNetworkProtocols());
}

void TestOnvifClient::videoSourcesAndConfigurations()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->GetDeviceServices());

    QVERIFY(onvif->Media_GetVideoSources());
    QCOMPARE(int(onvif->mediaVideoSources.size()), 2);
    const tt__VideoSource* first = onvif->mediaVideoSources[0].get();
    QCOMPARE(first->token, QString("VideoSource_1"));
    QCOMPARE(first->Framerate, 25.0f);
    QCOMPARE(first->Resolution->Width, 1920);
    QCOMPARE(first->Resolution->Height, 1080);
    QVERIFY(first->Imaging);
    QCOMPARE(*first->Imaging->Brightness, 50.0f);
    QCOMPARE(*first->Imaging->ColorSaturation, 55.0f);
    QCOMPARE(*first->Imaging->Contrast, 60.0f);
    QCOMPARE(*first->Imaging->Sharpness, 40.0f);
    QCOMPARE(*first->Imaging->IrCutFilter, tt__IrCutFilterMode__AUTO);
    QCOMPARE(first->Imaging->BacklightCompensation->Mode, tt__BacklightCompensationMode__OFF);
    QCOMPARE(first->Imaging->WhiteBalance->CbGain, 2.5f);
    QVERIFY(!onvif->mediaVideoSources[1]->Imaging);

    QVERIFY(onvif->Media_GetVideoSourceConfigurations());
    QVERIFY(onvif->Media2_GetVideoSourceConfigurations());
    QCOMPARE(int(onvif->videoSourceConfigurations.size()), 4); // Media's two, then Media2's two
    QCOMPARE(onvif->videoSourceConfigurationsResponse->Configurations.size(), size_t(2));
    for (const auto& configuration : onvif->videoSourceConfigurations) {
        QVERIFY(configuration->Bounds);
        QCOMPARE(configuration->Bounds->width, 1904);
    }
    QCOMPARE(onvif->videoSourceConfigurations[3]->SourceToken, QString("VideoSource_2"));

    QVERIFY(onvif->Media_GetVideoEncoderConfigurations());
    QCOMPARE(int(onvif->videoEncoderConfigurations.size()), 4);
    QVERIFY(onvif->Media2_GetVideoEncoderConfigurations());
    QCOMPARE(int(onvif->videoEncoder2Configurations.size()), 4);
    const tt__VideoEncoder2Configuration* main2 = onvif->videoEncoder2Configurations[0].get();
    QCOMPARE(main2->Encoding, QString("H265"));
    QCOMPARE(*main2->GovLength, 50);
    QCOMPARE(*main2->Profile, QString("Main"));
    QCOMPARE(main2->Quality, 4.5f);
    QVERIFY(main2->RateControl && *main2->RateControl->ConstantBitRate);
    QCOMPARE(main2->RateControl->BitrateLimit, 4096);
    QCOMPARE(main2->Multicast->Port, 8600);
    const tt__VideoEncoder2Configuration* sub2 = onvif->videoEncoder2Configurations[1].get();
    QVERIFY(!sub2->RateControl && !sub2->Multicast && !sub2->GovLength);
    QCOMPARE(sub2->Resolution->Width, 640);

    QVERIFY(onvif->GetMediaInfo());
}

// Main profiles carry every optional configuration (PTZ only on channel 1);
// sub profiles only video source and encoder.
void TestOnvifClient::profilesWithAndWithoutOptionalParts()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->Media_GetMediaProfiles());
    QCOMPARE(int(onvif->profiles.size()), 4);

    const tt__Profile* main = onvif->profiles[0].get();
    QCOMPARE(main->token, QString("Profile_1_1"));
    QCOMPARE(main->Name, QString("mainStream"));
    QVERIFY(main->fixed && *main->fixed);
    const tt__VideoSourceConfiguration* vsc = main->VideoSourceConfiguration;
    QVERIFY(vsc);
    QCOMPARE(vsc->token, QString("VideoSourceConfig_1"));
    QCOMPARE(vsc->Name, QString("VideoSourceConfig_1"));
    QCOMPARE(vsc->UseCount, 2);
    QCOMPARE(vsc->SourceToken, QString("VideoSource_1"));
    QCOMPARE(vsc->Bounds->x, 8);
    QCOMPARE(vsc->Bounds->y, 4);
    QCOMPARE(vsc->Bounds->height, 1072);
    QCOMPARE(text(vsc->ViewMode), QString("tt:Original"));

    const tt__VideoEncoderConfiguration* vec = main->VideoEncoderConfiguration;
    QVERIFY(vec);
    QCOMPARE(vec->token, QString("VideoEncoderConfig_1_1"));
    QCOMPARE(vec->Name, QString("MainStream"));
    QVERIFY(vec->Encoding && vec->Quality && vec->SessionTimeout);
    QCOMPARE(*vec->Encoding, tt__VideoEncoding__H264);
    QCOMPARE(vec->Resolution->Width, 1920);
    QCOMPARE(*vec->Quality, 4.5f);
    QVERIFY(vec->RateControl);
    QCOMPARE(vec->RateControl->FrameRateLimit, 25);
    QCOMPARE(vec->RateControl->EncodingInterval, 1);
    QCOMPARE(vec->RateControl->BitrateLimit, 4096);
    QVERIFY(vec->H264 && !vec->MPEG4);
    QCOMPARE(vec->H264->GovLength, 50);
    QCOMPARE(vec->H264->H264Profile, tt__H264Profile__Main);
    QCOMPARE(vec->Multicast->Address->Type, tt__IPType__IPv4);
    QCOMPARE(text(vec->Multicast->Address->IPv4Address), QString("239.0.1.1"));
    QVERIFY(!vec->Multicast->Address->IPv6Address);
    QCOMPARE(vec->Multicast->Port, 8600);
    QCOMPARE(vec->Multicast->TTL, 128);
    QVERIFY(!vec->Multicast->AutoStart);
    QCOMPARE(*vec->SessionTimeout, 90000LL);
    QVERIFY(vec->GuaranteedFrameRate && !*vec->GuaranteedFrameRate);

    QVERIFY(main->AudioSourceConfiguration);
    QCOMPARE(main->AudioSourceConfiguration->SourceToken, QString("AudioSource_1"));
    QVERIFY(main->AudioEncoderConfiguration);
    QCOMPARE(main->AudioEncoderConfiguration->Encoding, tt__AudioEncoding__G711);
    QCOMPARE(main->AudioEncoderConfiguration->Bitrate, 64);
    QCOMPARE(main->AudioEncoderConfiguration->SampleRate, 8);
    QCOMPARE(main->AudioEncoderConfiguration->SessionTimeout, 60000LL);
    QCOMPARE(main->VideoAnalyticsConfiguration->token, QString("VideoAnalyticsConfig_1"));
    QVERIFY(main->MetadataConfiguration && main->MetadataConfiguration->Analytics && *main->MetadataConfiguration->Analytics);
    QCOMPARE(main->MetadataConfiguration->Multicast->Address->Type, tt__IPType__IPv6);
    QVERIFY(main->Extension && main->Extension->AudioOutputConfiguration);
    QCOMPARE(main->Extension->AudioOutputConfiguration->OutputLevel, 70);
    QVERIFY(!main->Extension->AudioDecoderConfiguration);

    const tt__PTZConfiguration* ptz = main->PTZConfiguration;
    QVERIFY(ptz);
    QCOMPARE(ptz->token, QString("PTZConfig_1"));
    QCOMPARE(ptz->NodeToken, QString("PTZNode_1"));
    QCOMPARE(ptz->PanTiltLimits->Range->URI, QString("http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace"));
    QCOMPARE(ptz->PanTiltLimits->Range->XRange->Min, -1.0f);
    QCOMPARE(ptz->PanTiltLimits->Range->YRange->Max, 0.5f);
    QCOMPARE(ptz->ZoomLimits->Range->XRange->Max, 1.0f);
    QCOMPARE(ptz->DefaultPTZSpeed->PanTilt->x, 0.5f);
    QCOMPARE(ptz->DefaultPTZSpeed->PanTilt->y, 0.25f);
    QCOMPARE(text(ptz->DefaultPTZSpeed->PanTilt->space), QString("http://www.onvif.org/ver10/tptz/PanTiltSpaces/GenericSpeedSpace"));
    QCOMPARE(ptz->DefaultPTZSpeed->Zoom->x, 0.75f);
    QCOMPARE(*ptz->DefaultPTZTimeout, 5000LL);
    QVERIFY(ptz->DefaultContinuousPanTiltVelocitySpace && !ptz->DefaultRelativeZoomTranslationSpace);

    const tt__Profile* sub = onvif->profiles[1].get();
    QCOMPARE(sub->token, QString("Profile_1_2"));
    QVERIFY(sub->VideoSourceConfiguration && sub->VideoEncoderConfiguration);
    QVERIFY(!sub->AudioSourceConfiguration && !sub->AudioEncoderConfiguration && !sub->VideoAnalyticsConfiguration
            && !sub->PTZConfiguration && !sub->MetadataConfiguration && !sub->Extension);
    QCOMPARE(*sub->VideoEncoderConfiguration->Encoding, tt__VideoEncoding__JPEG);
    QVERIFY(!sub->VideoEncoderConfiguration->RateControl && !sub->VideoEncoderConfiguration->H264);
    QCOMPARE(text(sub->VideoEncoderConfiguration->Multicast->Address->IPv6Address), QString("ff15::1"));
    QVERIFY(!onvif->profiles[2]->PTZConfiguration); // channel 2 is no PTZ camera

    // A second call appends.
    QVERIFY(onvif->Media_GetMediaProfiles());
    QCOMPARE(int(onvif->profiles.size()), 8);
}

void TestOnvifClient::streamAndSnapshotUris_data()
{
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("protocol");
    QTest::newRow("tcp") << int(tt__TransportProtocol__TCP) << "tcp";
    QTest::newRow("udp") << int(tt__TransportProtocol__UDP) << "udp";
}

void TestOnvifClient::streamAndSnapshotUris()
{
    QFETCH(int, transport);
    QFETCH(QString, protocol);
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());

    tt__MediaUri* uri = nullptr;
    QVERIFY(onvif->GetStreamURI("Profile_2_2", &uri, tt__StreamType__RTP_Unicast, tt__TransportProtocol(transport)));
    OnvifPtr<tt__MediaUri> owned(uri);
    QVERIFY(uri);
    QCOMPARE(uri->Uri, "rtsp://127.0.0.1:554/Streaming/Channels/202?transportmode=unicast&protocol=" + protocol);
    QVERIFY(!uri->InvalidAfterConnect);
    QVERIFY(uri->InvalidAfterReboot);
    QCOMPARE(uri->Timeout, 60000LL);

    tt__MediaUri* untouched = uri;
    QVERIFY(!onvif->GetStreamURI("NoSuchProfile", &untouched, tt__StreamType__RTP_Unicast, tt__TransportProtocol__TCP));
    QCOMPARE(untouched, uri);

    QString snapshot = "previous";
    QVERIFY(onvif->Media_GetSnapshotURI("Profile_1_1", snapshot));
    QCOMPARE(snapshot, device.baseUrl() + "/onvif/snapshot/101.jpg");
    QVERIFY(!onvif->Media_GetSnapshotURI("nothing", snapshot));
    QCOMPARE(snapshot, device.baseUrl() + "/onvif/snapshot/101.jpg");
    QVERIFY(onvif->GetDeviceServices());
    QVERIFY(onvif->Media2_GetSnapshotURI("Profile_1_2", snapshot));
    QCOMPARE(snapshot, device.baseUrl() + "/onvif/snapshot2/102.jpg");
}

// Each service's requests go to that service's address: Media2 to the Media2
// address of the service list, replay to the replay address, subscription
// renewal, pause and resume to the subscription manager, pull messages to
// the pull point (with its wait in seconds).
void TestOnvifClient::servicesReachTheirOwnPaths()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->GetDeviceServices());
    device.clearRequests();

    QVERIFY(onvif->Media2_GetMediaProfiles());
    QCOMPARE(int(onvif->media2Profiles.size()), 4);
    QCOMPARE(onvif->media2Profiles[1]->token, QString("Profile_1_2"));
    QCOMPARE(onvif->media2Profiles[1]->Name, QString("subStream"));
    QString uri;
    QVERIFY(onvif->Replay_GetReplayUri("RecordingToken_2", uri));
    QCOMPARE(uri, QString("rtsp://127.0.0.1:554/recording/RecordingToken_2"));
    QVERIFY(onvif->Event_Subscribe("http://127.0.0.1:9/consumer", 10));
    QVERIFY(onvif->Event_Renew(0));
    QVERIFY(onvif->Event_PauseSubscription());
    QVERIFY(onvif->Event_ResumeSubscription());
    QVERIFY(onvif->Event_SubscribeToPullPoint("unused", 0, "unused", 5));
    onvif->Event_GetEventProperties();

    const QStringList expected = {"/onvif/media2_service GetProfiles",
                                  "/onvif/replay_service GetReplayUri",
                                  "/onvif/event_service Subscribe",
                                  "/onvif/subscription_1 Renew",
                                  "/onvif/subscription_1 PauseSubscription",
                                  "/onvif/subscription_1 ResumeSubscription",
                                  "/onvif/event_service CreatePullPointSubscription",
                                  "/onvif/subscription_2 PullMessages",
                                  "/onvif/event_service GetEventProperties"};
    QCOMPARE(calls(device), expected);
    const QList<QJsonObject> seen = device.requests();
    for (const QJsonObject& request : seen)
        QCOMPARE(request.value("auth").toString(), QString("accepted"));
    QVERIFY(FakeDevice::body(seen[2]).contains(">PT10M<"));
    QVERIFY(FakeDevice::body(seen[2]).contains("http://127.0.0.1:9/consumer"));
    QVERIFY(FakeDevice::body(seen[3]).contains(">PT0M<"));
    QVERIFY(FakeDevice::body(seen[3]).contains(device.baseUrl().toUtf8() + "/onvif/subscription_1</"));
    QVERIFY(FakeDevice::body(seen[7]).contains(">PT00H00M05S<"));
    QVERIFY(FakeDevice::body(seen[7]).contains(">100<"));

    // A failed pull-point subscription reports false.
    QVERIFY(device.setFault({{"path", "/onvif/event_service"}, {"mode", "status"}, {"status", 500}}));
    QVERIFY(!onvif->Event_SubscribeToPullPoint("unused", 0, "unused", 1));
}

// Without a Media2 entry in the service list Media2 falls back to the media
// address; without a replay address replay falls back to the device address.
void TestOnvifClient::fallbackAddresses()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig({{"onvif", QJsonObject{{"media2", false}, {"extension", false}}}})),
             qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->GetDeviceServices());
    device.clearRequests();
    QVERIFY(!onvif->Media2_GetMediaProfiles()); // the media service does not speak Media2
    // The service list names the replay address when GetCapabilities did not.
    QString uri;
    QVERIFY(onvif->Replay_GetReplayUri("RecordingToken_1", uri));
    YVN_OnvifDeviceManagement bare;
    bare.SetLogin(User, Password, OnvifAuthenticationWsseDigest);
    bare.SetDefaultAddress_DeviceServices(deviceAddress(device));
    QVERIFY(!bare.Replay_GetReplayUri("RecordingToken_1", uri));
    QCOMPARE(calls(device), (QStringList{"/onvif/media_service GetProfiles", "/onvif/replay_service GetReplayUri",
                                         "/onvif/device_service GetReplayUri"}));
}

void TestOnvifClient::pagedRecordingSearch()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig({{"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 5}, {"pageLimit", 1}}}})),
             qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());

    tt__RecordingSummary summary;
    QVERIFY(onvif->Search_GetRecordingSummary(summary));
    QCOMPARE(summary.NumberRecordings, 2);
    const QDateTime dataFrom = QDateTime(QDate(2019, 6, 1), QTime(0, 0)).toUTC();
    QCOMPARE(summary.DataFrom, dataFrom);
    QVERIFY(summary.DataUntil > summary.DataFrom);
    OnvifClear(summary);
    QVERIFY(summary.DataFrom.isNull());

    QString token;
    std::vector<QString> sources;
    QVERIFY(onvif->Search_FindRecordings(token, sources, 1000, 60000));
    QVERIFY(!token.isEmpty());
    QVERIFY(FakeDevice::body(device.requests().last()).contains(">PT00H01M00S<"));
    std::vector<tt__RecordingInformation*> results;
    int pages = 0;
    size_t before = 0;
    while (pages < 10 && onvif->Search_GetRecordingSearchResults(token, results, 1, 1000, 100) && results.size() > before) {
        before = results.size();
        ++pages;
    }
    QCOMPARE(pages, 2); // one recording a page, then an empty page
    QCOMPARE(int(results.size()), 2);
    QCOMPARE(results[0]->RecordingToken, QString("RecordingToken_1"));
    QCOMPARE(results[1]->RecordingToken, QString("RecordingToken_2"));
    const tt__RecordingInformation* recording = results[1];
    QCOMPARE(recording->Source->Name, QString("Camera 02"));
    QCOMPARE(recording->Source->Location, QString("Lobby"));
    QCOMPARE(recording->Content, QString("Recording of channel 2"));
    QCOMPARE(recording->RecordingStatus, tt__RecordingStatus__Stopped);
    QVERIFY(recording->EarliestRecording && recording->LatestRecording);
    QCOMPARE(*recording->EarliestRecording, dataFrom);
    QCOMPARE(int(recording->Track.size()), 2);
    QCOMPARE(recording->Track[1]->TrackType, tt__TrackType__Audio);
    QCOMPARE(recording->Track[1]->TrackToken, QString("AUDIO001"));
    QCOMPARE(recording->Track[0]->DataFrom, *recording->EarliestRecording);
    OnvifDeleteAll(results);

    // A scope of one source finds its recording only.
    sources = {"VideoSource_2"};
    QVERIFY(onvif->Search_FindRecordings(token, sources, 1000, 60000));
    QVERIFY(FakeDevice::body(device.requests().last()).contains("VideoSource_2"));
    QVERIFY(onvif->Search_GetRecordingSearchResults(token, results, 1, 1000, 100));
    QCOMPARE(int(results.size()), 1);
    QCOMPARE(results[0]->RecordingToken, QString("RecordingToken_2"));
    OnvifDeleteAll(results);

    tt__RecordingInformation information;
    QVERIFY(onvif->Search_GetRecordingInformation("RecordingToken_1", information));
    QCOMPARE(information.RecordingToken, QString("RecordingToken_1"));
    QCOMPARE(int(information.Track.size()), 2);
    QVERIFY(!onvif->Search_GetRecordingInformation("nothing", information));
    QCOMPARE(information.RecordingToken, QString("RecordingToken_1"));
    OnvifClear(information);

    std::vector<QString> tokens{"RecordingToken_1"};
    QVERIFY(onvif->Search_GetMediaAttributes(QDateTime(QDate(2019, 6, 1), QTime(1, 0), Qt::UTC), tokens));
    QVERIFY(onvif->Search_FindTest());
}

// Event searches: no IncludedRecordings element without a recording token
// (an empty one would match nothing), paging appends, EndSearch reports the
// end point.
void TestOnvifClient::eventSearch()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    const QDateTime start(QDate(2019, 6, 1), QTime(0, 0));
    const QDateTime end(QDate(2019, 6, 1), QTime(23, 59, 59));

    QString token;
    QVERIFY(onvif->Search_FindEvents(false, start, end, 100, 10000, {"VideoSource_1"}, QString(), token));
    const QByteArray body = FakeDevice::body(device.requests().last());
    QVERIFY(!body.contains("IncludedRecordings"));
    QVERIFY(body.contains("EndPoint"));
    QVERIFY(body.contains(">PT00H00M10S<"));
    std::vector<tt__FindEventResult*> results;
    int pages = 0;
    size_t before = 0;
    while (pages < 10 && onvif->Search_GetEventSearchResults(token, results, 100, 10, 1) && results.size() > before) {
        before = results.size();
        ++pages;
    }
    QCOMPARE(pages, 4); // ten events (five spans, start and end), three a page
    QCOMPARE(int(results.size()), 10);
    const tt__FindEventResult* first = results[0];
    QCOMPARE(first->RecordingToken, QString("RecordingToken_1"));
    QCOMPARE(first->TrackToken, QString("VIDEO001"));
    QCOMPARE(first->Time, start.toUTC());
    QVERIFY(!first->StartStateEvent);
    QVERIFY(first->Event && first->Event->Message.__any);
    QVERIFY(QByteArray(first->Event->Message.__any).contains("IsDataPresent"));
    QVERIFY(QByteArray(first->Event->Message.__any).contains("\"true\""));
    QVERIFY(QByteArray(results[1]->Event->Message.__any).contains("\"false\""));
    QCOMPARE(first->Event->Topic->Dialect, QString("http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet"));
    QCOMPARE(QByteArray(first->Event->ProducerReference->Address), (device.baseUrl() + "/onvif/recording_service").toUtf8());
    OnvifDeleteAll(results);

    QVERIFY(onvif->Search_FindEvents(true, start, QDateTime(), 3, 10000, {}, "RecordingToken_2", token));
    const QByteArray scoped = FakeDevice::body(device.requests().last());
    QVERIFY(scoped.contains("RecordingToken_2</"));
    QVERIFY(!scoped.contains("EndPoint"));
    QVERIFY(onvif->Search_GetEventSearchResults(token, results, 100, 10, 1));
    QCOMPARE(int(results.size()), 3);
    QCOMPARE(results[2]->RecordingToken, QString("RecordingToken_2"));
    QDateTime endPoint;
    QVERIFY(onvif->Search_EndSearch(token, endPoint));
    QCOMPARE(endPoint, results[2]->Time);
    QVERIFY(!onvif->Search_EndSearch(token, endPoint));
    OnvifDeleteAll(results);
}

void TestOnvifClient::recordingService()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->recordingsResponse && onvif->recordingsResponse->RecordingItem.empty());
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->Recording_GetRecordings());
    const auto& items = onvif->recordingsResponse->RecordingItem;
    QCOMPARE(int(items.size()), 2);
    QCOMPARE(items[0]->RecordingToken, QString("RecordingToken_1"));
    QCOMPARE(items[0]->Configuration->Source->Description, QString("Channel 1"));
    QCOMPARE(items[0]->Configuration->MaximumRetentionTime, 30LL * 24 * 3600 * 1000);
    QCOMPARE(int(items[1]->Tracks->Track.size()), 2);
    QCOMPARE(items[1]->Tracks->Track[0]->Configuration->TrackType, tt__TrackType__Video);
    QVERIFY(onvif->Recording_GetRecordings());
    QCOMPARE(int(onvif->recordingsResponse->RecordingItem.size()), 2); // replaced, not appended

    device.clearRequests();
    QVERIFY(onvif->Recording_GetServiceCapabilities());
    QVERIFY(onvif->recordingCapabilities);
    QCOMPARE(text(onvif->recordingCapabilities->Encoding), QString("H264 G711"));
    QCOMPARE(*onvif->recordingCapabilities->MaxRecordingJobs, 2);
    QVERIFY(!*onvif->recordingCapabilities->DynamicRecordings);

    // The empty recording token is refused at every address tried, in order.
    QVERIFY(!onvif->Recording_GetRecordingConfiguration());
    QVERIFY(!onvif->recordingConfiguration);
    QCOMPARE(calls(device), (QStringList{"/onvif/recording_service GetServiceCapabilities",
                                         "/onvif/recording_service GetRecordingConfiguration",
                                         "/onvif/replay_service GetRecordingConfiguration",
                                         "/onvif/device_service GetRecordingConfiguration",
                                         "/onvif/media_service GetRecordingConfiguration",
                                         "/onvif/imaging_service GetRecordingConfiguration",
                                         "/onvif/ptz_service GetRecordingConfiguration"}));
}

void TestOnvifClient::replayService()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->Replay_GetServiceCapabilities());
    QVERIFY(onvif->replayCapabilities && onvif->replayCapabilities->RTP_USCORERTSP_USCORETCP);
    QVERIFY(*onvif->replayCapabilities->RTP_USCORERTSP_USCORETCP);
    QCOMPARE(text(onvif->replayCapabilities->SessionTimeoutRange), QString("10 120"));
    QVERIFY(onvif->Replay_GetReplayConfiguration());
    QCOMPARE(onvif->replayConfiguration->SessionTimeout, 60000LL);
    const int before = device.requests().size();
    QVERIFY(!onvif->Replay_SetReplayConfiguration());
    QCOMPARE(device.requests().size(), before);
}

void TestOnvifClient::displayPaneConfiguration_data()
{
    QTest::addColumn<bool>("audio");
    QTest::newRow("pane with audio encoder") << true;
    QTest::newRow("pane without audio encoder") << false;
}

// The pane configuration copy has an audio encoder part exactly when the
// answer has one (no write through a missing record).
void TestOnvifClient::displayPaneConfiguration()
{
    QFETCH(bool, audio);
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig({{"onvif", QJsonObject{{"paneAudio", audio}}}})), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());

    tt__PaneConfiguration* pane = nullptr;
    QVERIFY(onvif->Display_GetPaneConfiguration("VideoOutput_1", &pane));
    OnvifPtr<tt__PaneConfiguration> ownedPane(pane);
    QCOMPARE(pane->Token, QString("Pane_1"));
    QCOMPARE(text(pane->PaneName), QString("Pane 1"));
    QCOMPARE(text(pane->ReceiverToken), QString("Receiver_1"));
    QCOMPARE(bool(pane->AudioEncoderConfiguration), audio);
    if (audio) {
        QCOMPARE(pane->AudioEncoderConfiguration->Name, QString("AudioEncoder_1"));
        QCOMPARE(pane->AudioEncoderConfiguration->Bitrate, 64);
    }

    std::vector<tt__PaneConfiguration*> panes;
    QVERIFY(onvif->Display_GetPaneConfigurations("VideoOutput_1", panes));
    QCOMPARE(int(panes.size()), 2);
    QCOMPARE(panes[1]->Token, QString("Pane_2"));
    OnvifDeleteAll(panes);

    tt__Layout* layout = nullptr;
    QVERIFY(onvif->Display_GetLayout("VideoOutput_1", &layout));
    OnvifPtr<tt__Layout> ownedLayout(layout);
    QCOMPARE(int(layout->PaneLayout.size()), 2);
    QCOMPARE(layout->PaneLayout[1]->Pane, QString("Pane_2"));
    QCOMPARE(layout->PaneLayout[0]->Area->right, 0.0f);
    QCOMPARE(layout->PaneLayout[0]->Area->left, -1.0f);

    tt__LayoutOptions* options = nullptr;
    tt__CodingCapabilities* coding = nullptr;
    QVERIFY(onvif->Display_GetDisplayOptions("VideoOutput_1", &options, &coding));
    QVERIFY(options && coding);
    OnvifDelete(options);
    OnvifDelete(coding);
    QVERIFY(!onvif->Display_GetPaneConfiguration("NoSuchOutput", &pane));
}

void TestOnvifClient::deviceIOAndPtz()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->DeviceIO_GetVideoOutputs());
    QVERIFY(onvif->DeviceIO_GetVideoOutputConfiguration("VideoOutput_1"));
    QVERIFY(!onvif->DeviceIO_GetVideoOutputConfiguration("nothing"));
    QVERIFY(onvif->DeviceIO_GetVideoSources());
    QCOMPARE(onvif->deviceIOVideoSourcesResponse->Token, (std::vector<QString>{"VideoSource_1", "VideoSource_2"}));

    std::vector<tt__PTZConfiguration*> configurations{nullptr};
    QVERIFY(onvif->PTZ_GetConfigurations(configurations));
    QCOMPARE(int(configurations.size()), 2); // appended after what the list held
    QCOMPARE(configurations[1]->NodeToken, QString("PTZNode_1"));
    QCOMPARE(configurations[1]->ZoomLimits->Range->XRange->Min, 0.0f);
    configurations.erase(configurations.begin());
    OnvifDeleteAll(configurations);
    QVERIFY(!onvif->PTZ_GetConfigurationOptions());

    FakeDevice camera;
    QVERIFY2(camera.start(deviceConfig({{"kind", "camera"}})), qPrintable(camera.errorString()));
    auto single = client(camera);
    QVERIFY(single->GetDeviceCapabilities());
    QVERIFY(!single->DeviceIO_GetVideoOutputs()); // answered, but no output
}

// A device that accepts the connection and never answers ends every
// operation within its time-outs: the clock query within 3 s, every other
// call within the client's call time-out (plus the wait it asked for).
void TestOnvifClient::hangEndsEveryCallWithinItsTimeout()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->GetDeviceServices());
    QVERIFY(onvif->Event_Subscribe("http://127.0.0.1:9/consumer", 1));
    QVERIFY(device.setFault({{"path", "*"}, {"mode", "hang"}}));
    onvif->callTimeoutMs = 250;

    QString token = "SearchToken_1";
    QString uri;
    QDateTime endPoint;
    tt__MediaUri* mediaUri = nullptr;
    tt__RecordingSummary summary;
    tt__RecordingInformation information;
    std::vector<QString> sources;
    std::vector<tt__RecordingInformation*> recordings;
    std::vector<tt__FindEventResult*> events;
    std::vector<tt__PTZConfiguration*> ptz;
    std::vector<tt__PaneConfiguration*> panes;
    tt__Layout* layout = nullptr;
    tt__PaneConfiguration* pane = nullptr;
    tt__LayoutOptions* options = nullptr;
    tt__CodingCapabilities* coding = nullptr;
    tm utc{};
    tm local{};
    YVN_OnvifDeviceManagement& c = *onvif;
    const QString address = deviceAddress(device);
    // Name, attempts (addresses tried one after the other), call.
    const QList<std::tuple<QString, int, std::function<bool()>>> operations = {
        {"GetDeviceCapabilities", 1, [&] { return c.GetDeviceCapabilities(); }},
        {"getDateAndTime", 1, [&] { return c.getDateAndTime(address, User, Password, utc, local); }},
        {"GetDeviceInformation", 1, [&] { return c.GetDeviceInformation(); }},
        {"GetSystemUris", 1, [&] { return c.GetSystemUris(); }},
        {"GetZeroConfiguration", 1, [&] { return c.GetZeroConfiguration(); }},
        {"GetDeviceServices", 1, [&] { return c.GetDeviceServices(); }},
        {"GetServices", 1, [&] { return c.GetServices(address); }},
        {"GetServiceCapabilities", 1, [&] { return c.GetServiceCapabilities(address); }},
        {"GetDeviceServiceCapabilities", 1, [&] { return c.GetDeviceServiceCapabilities(); }},
        {"GetNetworkProtocols", 1, [&] { return c.GetNetworkProtocols(); }},
        {"Media_GetVideoSources", 1, [&] { return c.Media_GetVideoSources(); }},
        {"Media_GetVideoSourceConfigurations", 1, [&] { return c.Media_GetVideoSourceConfigurations(); }},
        {"Media_GetVideoEncoderConfigurations", 1, [&] { return c.Media_GetVideoEncoderConfigurations(); }},
        {"Media_GetMediaProfiles", 1, [&] { return c.Media_GetMediaProfiles(); }},
        {"GetStreamURI", 1, [&] { return c.GetStreamURI("Profile_1_1", &mediaUri, tt__StreamType__RTP_Unicast, tt__TransportProtocol__TCP); }},
        {"Media_GetSnapshotURI", 1, [&] { return c.Media_GetSnapshotURI("Profile_1_1", uri); }},
        {"GetMediaInfo", 1, [&] { return c.GetMediaInfo(); }},
        {"Media2_GetVideoSourceConfigurations", 1, [&] { return c.Media2_GetVideoSourceConfigurations(); }},
        {"Media2_GetVideoEncoderConfigurations", 1, [&] { return c.Media2_GetVideoEncoderConfigurations(); }},
        {"Media2_GetMediaProfiles", 1, [&] { return c.Media2_GetMediaProfiles(); }},
        {"Media2_GetSnapshotURI", 1, [&] { return c.Media2_GetSnapshotURI("Profile_1_1", uri); }},
        {"Recording_GetRecordings", 1, [&] { return c.Recording_GetRecordings(); }},
        {"Recording_GetServiceCapabilities", 5, [&] { return c.Recording_GetServiceCapabilities(); }},
        {"Recording_GetRecordingConfiguration", 6, [&] { return c.Recording_GetRecordingConfiguration(); }},
        {"Search_GetRecordingSummary", 1, [&] { return c.Search_GetRecordingSummary(summary); }},
        {"Search_FindRecordings", 1, [&] { return c.Search_FindRecordings(token, sources, 10, 1000); }},
        {"Search_GetRecordingSearchResults", 1, [&] { return c.Search_GetRecordingSearchResults(token, recordings, 1, 10, 100); }},
        {"Search_FindEvents", 1, [&] { return c.Search_FindEvents(false, QDateTime::currentDateTime(), QDateTime(), 10, 1000, {}, QString(), token); }},
        {"Search_GetEventSearchResults", 1, [&] { return c.Search_GetEventSearchResults(token, events, 100, 10, 1); }},
        {"Search_EndSearch", 1, [&] { return c.Search_EndSearch(token, endPoint); }},
        {"Search_GetRecordingInformation", 1, [&] { return c.Search_GetRecordingInformation("RecordingToken_1", information); }},
        {"Search_GetMediaAttributes", 1, [&] { return c.Search_GetMediaAttributes(QDateTime::currentDateTime(), sources); }},
        {"Replay_GetServiceCapabilities", 1, [&] { return c.Replay_GetServiceCapabilities(); }},
        {"Replay_GetReplayUri", 1, [&] { return c.Replay_GetReplayUri("RecordingToken_1", uri); }},
        {"Replay_GetReplayConfiguration", 1, [&] { return c.Replay_GetReplayConfiguration(); }},
        {"Event_GetEventProperties", 1, [&] { c.Event_GetEventProperties(); return false; }},
        {"Event_Subscribe", 1, [&] { return c.Event_Subscribe("http://127.0.0.1:9/consumer", 1); }},
        {"Event_Renew", 1, [&] { return c.Event_Renew(1); }},
        {"Event_PauseSubscription", 1, [&] { return c.Event_PauseSubscription(); }},
        {"Event_ResumeSubscription", 1, [&] { return c.Event_ResumeSubscription(); }},
        {"Event_SubscribeToPullPoint", 1, [&] { return c.Event_SubscribeToPullPoint(QString(), 0, QString(), 0); }},
        {"PTZ_GetConfigurations", 1, [&] { return c.PTZ_GetConfigurations(ptz); }},
        {"Display_GetLayout", 1, [&] { return c.Display_GetLayout("VideoOutput_1", &layout); }},
        {"Display_GetPaneConfiguration", 1, [&] { return c.Display_GetPaneConfiguration("VideoOutput_1", &pane); }},
        {"Display_GetDisplayOptions", 1, [&] { return c.Display_GetDisplayOptions("VideoOutput_1", &options, &coding); }},
        {"Display_GetPaneConfigurations", 1, [&] { return c.Display_GetPaneConfigurations("VideoOutput_1", panes); }},
        {"DeviceIO_GetVideoOutputConfiguration", 1, [&] { return c.DeviceIO_GetVideoOutputConfiguration("VideoOutput_1"); }},
        {"DeviceIO_GetVideoOutputs", 1, [&] { return c.DeviceIO_GetVideoOutputs(); }},
        {"DeviceIO_GetVideoSources", 1, [&] { return c.DeviceIO_GetVideoSources(); }},
        {"Search_FindTest", 1, [&] { return c.Search_FindTest(); }},
    };
    for (const auto& op : operations) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(!std::get<2>(op)(), qPrintable(std::get<0>(op)));
        // Each attempt ends after about the receive time-out of 250 ms (plus
        // the 100 ms wait asked for); 2.5 s an attempt leaves room for a busy
        // machine and still shows a wait without a bound, of the default call
        // time-out (10 s) or of the clock query's 3 s.
        QVERIFY2(timer.elapsed() < std::get<1>(op) * 2500, qPrintable(std::get<0>(op) + ": " + QString::number(timer.elapsed())));
    }
    QVERIFY(!mediaUri && !layout && !pane && !options && !coding);
    QVERIFY(recordings.empty() && events.empty() && ptz.empty() && panes.empty());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!c.GetDateAndTime());
    // Its own 3 s: neither the client's call time-out of 250 ms nor the
    // default 10 s.
    QVERIFY2(timer.elapsed() < 7000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(timer.elapsed() >= 2500);
}

// A device that never stops answering costs at most the answer cap: the
// client stops reading there, long before the transfer time-out (twice the
// call's), which at loopback speed would let gigabytes into one string.
void TestOnvifClient::endlessAnswerStopsAtTheCap()
{
    HostileHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nConnection: close\r\n\r\n"
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
                             " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><SOAP-ENV:Body>"
                             "<tds:GetDeviceInformationResponse><tds:Manufacturer>",
                             true);
    QVERIFY(server.port());
    auto onvif = std::make_unique<YVN_OnvifDeviceManagement>();
    onvif->SetLogin(User, Password, OnvifAuthenticationWsseDigest);
    onvif->SetDefaultAddress_DeviceServices(
        QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(server.port()));
    onvif->callTimeoutMs = 20000;

    QVERIFY(!onvif->GetDeviceInformation());
    // The cap and what the sockets' buffers hold on both sides.
    QVERIFY2(server.bodyBytesSent() < 40 * 1024 * 1024, qPrintable(QString::number(server.bodyBytesSent())));
}

// Everything the client keeps or hands out is readable after the calls'
// engine contexts are gone (the sanitizer build shows any read of freed
// memory; here the values must still be right).
void TestOnvifClient::copiesOutliveTheAnswers()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->GetDeviceServices());
    QVERIFY(onvif->GetDeviceServiceCapabilities());
    QVERIFY(onvif->Media_GetVideoSources());
    QVERIFY(onvif->Media_GetVideoSourceConfigurations());
    QVERIFY(onvif->Media_GetVideoEncoderConfigurations());
    QVERIFY(onvif->Media_GetMediaProfiles());
    QVERIFY(onvif->Media2_GetMediaProfiles());
    QVERIFY(onvif->Media2_GetVideoEncoderConfigurations());
    QVERIFY(onvif->Recording_GetRecordings());
    QVERIFY(onvif->Recording_GetServiceCapabilities());
    QVERIFY(onvif->Replay_GetServiceCapabilities());
    QVERIFY(onvif->Replay_GetReplayConfiguration());
    QVERIFY(onvif->DeviceIO_GetVideoSources());
    std::vector<tt__PTZConfiguration*> ptz;
    QVERIFY(onvif->PTZ_GetConfigurations(ptz));
    tt__Layout* layout = nullptr;
    QVERIFY(onvif->Display_GetLayout("VideoOutput_1", &layout));
    tt__MediaUri* uri = nullptr;
    QVERIFY(onvif->GetStreamURI("Profile_1_1", &uri, tt__StreamType__RTP_Unicast, tt__TransportProtocol__TCP));
    QString token;
    std::vector<QString> sources;
    QVERIFY(onvif->Search_FindRecordings(token, sources, 10, 1000));
    std::vector<tt__RecordingInformation*> recordings;
    QVERIFY(onvif->Search_GetRecordingSearchResults(token, recordings, 1, 10, 100));
    QVERIFY(onvif->Search_FindEvents(false, QDateTime(QDate(2019, 6, 1), QTime(0, 0)), QDateTime(), 2, 1000, {}, QString(), token));
    std::vector<tt__FindEventResult*> events;
    QVERIFY(onvif->Search_GetEventSearchResults(token, events, 100, 10, 1));

    // Churn the heap so that freed answers would be overwritten.
    for (int i = 0; i < 20; ++i) {
        auto other = client(device);
        QVERIFY(other->GetDeviceCapabilities());
        QVERIFY(other->Media_GetMediaProfiles());
    }

    QCOMPARE(onvif->capabilities->Media->XAddr, device.baseUrl() + "/onvif/media_service");
    QCOMPARE(onvif->capabilities->Extension->Replay->XAddr, device.baseUrl() + "/onvif/replay_service");
    QCOMPARE(onvif->servicesResponse->Service[2]->Namespace, QString("http://www.onvif.org/ver20/media/wsdl"));
    QVERIFY(*onvif->serviceCapabilitiesResponse->Capabilities->Security->UsernameToken);
    QCOMPARE(onvif->mediaVideoSources[0]->Imaging->WhiteBalance->CrGain, 1.5f);
    QCOMPARE(onvif->videoSourceConfigurationsResponse->Configurations[1]->Bounds->x, 8);
    QCOMPARE(onvif->videoSourceConfigurations[1]->SourceToken, QString("VideoSource_2"));
    QCOMPARE(onvif->videoEncoderConfigurations[0]->Multicast->Address->Type, tt__IPType__IPv4);
    QCOMPARE(onvif->profiles[0]->PTZConfiguration->PanTiltLimits->Range->XRange->Max, 1.0f);
    QCOMPARE(onvif->profiles[0]->Extension->AudioOutputConfiguration->OutputToken, QString("AudioOutput_1"));
    QCOMPARE(onvif->profiles[3]->VideoEncoderConfiguration->Resolution->Height, 360);
    QCOMPARE(onvif->media2Profiles[3]->token, QString("Profile_2_2"));
    QCOMPARE(onvif->videoEncoder2Configurations[0]->RateControl->FrameRateLimit, 25.0f);
    QCOMPARE(onvif->recordingsResponse->RecordingItem[1]->Tracks->Track[1]->TrackToken, QString("AUDIO001"));
    QCOMPARE(*onvif->recordingCapabilities->MaxRate, 16384.0f);
    QCOMPARE(text(onvif->replayCapabilities->SessionTimeoutRange), QString("10 120"));
    QCOMPARE(onvif->replayConfiguration->SessionTimeout, 60000LL);
    QCOMPARE(onvif->deviceIOVideoSourcesResponse->Token[1], QString("VideoSource_2"));
    QCOMPARE(ptz[0]->DefaultPTZSpeed->Zoom->x, 0.75f);
    QCOMPARE(layout->PaneLayout[0]->Area->top, -1.0f);
    QCOMPARE(uri->Uri.left(7), QString("rtsp://"));
    QCOMPARE(recordings[0]->Source->Address, device.baseUrl() + "/onvif/media_service");
    QCOMPARE(recordings[0]->Track[0]->Description, QString("Video track"));
    QVERIFY(QByteArray(events[1]->Event->Message.__any).contains("tt:Data"));

    OnvifDeleteAll(ptz);
    OnvifDelete(layout);
    OnvifDelete(uri);
    OnvifDeleteAll(recordings);
    OnvifDeleteAll(events);
}

// The user list is logged without any password the device sends.
namespace {
QStringList capturedLines;
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLines.append(message);
}
} // namespace

void TestOnvifClient::getUsersLogsNoPassword()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig({{"auth", "none"}})), qPrintable(device.errorString()));
    YVN_OnvifDeviceManagement onvif;
    QLoggingCategory::setFilterRules("velmora.query.debug=true");
    capturedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    onvif.getUsers(deviceAddress(device), User, Password);
    qInstallMessageHandler(previous);
    const QString all = capturedLines.join('\n');
    QVERIFY2(all.contains("operator"), qPrintable(all));
    QVERIFY2(!all.contains("operator-secret"), qPrintable(all));
    QVERIFY(!all.contains(Password));
}

// The probe goes to the discovery group (here on a free port of the test
// namespace) and prints the matches.
void TestOnvifClient::probeReachesTheDiscoveryGroup()
{
    QCOMPARE(QByteArray(YVN_OnvifDeviceManagement::DiscoveryDestination), QByteArray("soap.udp://239.255.255.250:3702"));
    FakeDiscovery responder;
    QString error;
    const QJsonObject match{{"xaddrs", "http://127.0.0.1:8080/onvif/device_service"}};
    QVERIFY2(responder.start(QJsonObject{{"replies", QJsonArray{QJsonObject{{"matches", QJsonArray{match}}}}}}, &error),
             qPrintable(error));
    QTemporaryFile output;
    QVERIFY(output.open());
    FILE* out = fdopen(dup(output.handle()), "w");
    QVERIFY(out);
    const QByteArray destination = "soap.udp://239.255.255.250:" + QByteArray::number(responder.port());
    YVN_OnvifDeviceManagement onvif;
    QElapsedTimer timer;
    timer.start();
    onvif.Probe(destination.constData(), out);
    fclose(out);
    QVERIFY(timer.elapsed() < 9000); // ends at the first 5 s without an answer
    output.seek(0);
    const QByteArray printed = output.readAll();
    QVERIFY2(printed.contains("Sending probe"), printed.constData());
    QVERIFY2(printed.contains("Service Addr: http://127.0.0.1:8080/onvif/device_service"), printed.constData());
    QTRY_VERIFY2(responder.hasLineStartingWith("PROBE urn:uuid:"), qPrintable(responder.lines().join('\n')));
}

void TestOnvifClient::loginAndAddressesAreCut()
{
    YVN_OnvifDeviceManagement onvif;
    onvif.SetLogin(QString(300, 'u'), QString(255, 'p'), 2);
    QCOMPARE(QByteArray(onvif.userBuffer.get()), QByteArray(255, 'u'));
    QCOMPARE(QByteArray(onvif.passwordBuffer.get()), QByteArray(255, 'p'));
    QCOMPARE(onvif.authType, OnvifAuthenticationWsseDigest);
    const QString address = "http://127.0.0.1/" + QString(1023 - 17, 'a');
    onvif.SetDefaultAddress_DeviceServices(address);
    QCOMPARE(QString(onvif.xaddrDevice.get()), address);
    onvif.SetDefaultAddress_DeviceServices(address + "bc");
    QCOMPARE(QString(onvif.xaddrDevice.get()), address);
    // No login at all: nothing to add, and that counts as success.
    onvif.SetLogin(QString(), QString(), 4);
    soap* context = soap_new();
    QVERIFY(onvif.AddAuthentication(context));
    QVERIFY(!context->header);
    onvif.SetLogin(User, Password, OnvifAuthenticationHttpDigest);
    QVERIFY(!onvif.AddAuthentication(context)); // no challenge received yet
    onvif.DeleteAuthentication(context);
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

// Each kind of failure keeps its reason for the caller, a refused login
// apart from the rest, and is logged once; a later success clears it.
void TestOnvifClient::failuresKeepTheirReason_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("faultCode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("loginRefused");
    using Kind = OnvifError::Kind;
    const QJsonObject none;
    QTest::newRow("NotAuthorized fault")
        << QJsonObject{{"operation", "GetDeviceInformation"}, {"status", 400}, {"code", "env:Sender"},
                       {"subcode", "ter:NotAuthorized"}, {"reason", "Sender not Authorized"}}
        << Password << int(Kind::Fault) << 400 << "ter:NotAuthorized" << "Sender not Authorized" << true;
    QTest::newRow("wrong password") << none << "wrong" << int(Kind::Fault) << 400 << "ter:NotAuthorized"
                                    << "Sender not Authorized" << true;
    QTest::newRow("other fault")
        << QJsonObject{{"operation", "GetDeviceInformation"}, {"status", 400}, {"code", "env:Sender"},
                       {"subcode", QJsonArray{"ter:InvalidArgVal", "ter:NoRecording"}}, {"reason", "Recording not found"}}
        << Password << int(Kind::Fault) << 400 << "ter:InvalidArgVal ter:NoRecording" << "Recording not found" << false;
    QTest::newRow("HTML 401 page") << QJsonObject{{"mode", "html"}, {"status", 401}} << Password << int(Kind::Http)
                                   << 401 << "" << "" << true;
    QTest::newRow("HTML 503 page") << QJsonObject{{"mode", "html"}, {"status", 503}} << Password << int(Kind::Http)
                                   << 503 << "" << "" << false;
    QTest::newRow("time-out") << QJsonObject{{"mode", "hang"}} << Password << int(Kind::TimedOut) << 0 << ""
                              << "within 500 ms" << false;
    QTest::newRow("unreadable answer") << QJsonObject{{"mode", "notjson"}} << Password << int(Kind::Unreadable) << 200
                                       << "" << "" << false;
    QTest::newRow("closed without answer") << QJsonObject{{"mode", "close"}} << Password << int(Kind::Connection) << 0
                                           << "" << "closed the connection" << false;
    QTest::newRow("answer cut short") << QJsonObject{{"mode", "truncated"}} << Password << int(Kind::Unreadable) << 200
                                      << "" << "" << false;
    QTest::newRow("connection refused") << QJsonObject{{"mode", "stopped"}} << Password << int(Kind::Connection) << 0
                                        << "" << "" << false;
}

void TestOnvifClient::failuresKeepTheirReason()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, password);
    QFETCH(int, kind);
    QFETCH(int, httpStatus);
    QFETCH(QString, faultCode);
    QFETCH(QString, reason);
    QFETCH(bool, loginRefused);
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    auto onvif = client(device, OnvifAuthenticationWsseDigest, password);
    // Short for the time-out; long enough elsewhere that a closed connection
    // is not taken for one on a busy machine.
    onvif->callTimeoutMs = fault.value("mode").toString() == "hang" ? 500 : 10000;
    QVERIFY(onvif->LastError().ok());
    const bool stopped = fault.value("mode").toString() == "stopped";
    if (stopped)
        device.stop();
    else if (!fault.isEmpty())
        QVERIFY(device.setFault(fault));

    QueryTest::LogCapture capture;
    QVERIFY(!onvif->GetDeviceInformation());
    const OnvifError& error = onvif->LastError();
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.operation, QString("GetDeviceInformation"));
    QCOMPARE(error.address, deviceAddress(device));
    QCOMPARE(error.httpStatus, httpStatus);
    QVERIFY2(faultCode.isEmpty() ? error.faultCode.isEmpty() : error.faultCode.endsWith(faultCode),
             qPrintable(error.faultCode));
    QVERIFY2(error.reason.contains(reason), qPrintable(error.reason));
    QVERIFY2(kind == int(OnvifError::Kind::Fault) || !error.reason.isEmpty() || kind == int(OnvifError::Kind::Http),
             "the engine's account of the failure is kept");
    QCOMPARE(error.loginRefused, loginRefused);
    QVERIFY(!error.ok());
    const QStringList warnings = capture.lines().filter(QRegularExpression("^velmora.query .*GetDeviceInformation"));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(error.text()), qPrintable(warnings.first()));
    QVERIFY(!capture.lines().join('\n').contains(Password));

    if (!stopped) {
        QVERIFY(device.clearFaults());
        onvif->SetLogin(User, Password, OnvifAuthenticationWsseDigest);
        QVERIFY(onvif->GetDeviceInformation());
        QVERIFY(onvif->LastError().ok());
    }
}

// A device's reason text is cut to 256 characters and masked like every
// logged text, in the kept failure and in the log.
void TestOnvifClient::faultReasonIsCutAndMasked()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    const QString reason = "Stream rtsp://admin:Leaked-Secret@10.0.0.9/live refused\n" + QString(400, 'x');
    QVERIFY(device.setFault({{"operation", "GetProfiles"}, {"status", 500}, {"reason", reason}}));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QueryTest::LogCapture capture;
    QVERIFY(!onvif->Media_GetMediaProfiles());
    const OnvifError& error = onvif->LastError();
    QCOMPARE(error.operation, QString("GetProfiles"));
    QCOMPARE(error.reason.size(), 256);
    QVERIFY2(error.reason.startsWith("Stream rtsp://***@10.0.0.9/live refused x"), qPrintable(error.reason));
    QVERIFY(!capture.lines().join('\n').contains("Leaked-Secret"));
    QVERIFY(capture.lines().join('\n').contains("rtsp://***@10.0.0.9/live"));
}

// Elements a camera leaves out of its encoder configuration stay absent;
// a session timeout of 3.6e9 ms is read whole.
void TestOnvifClient::absentEncoderValuesStayAbsent()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig({{"onvif", QJsonObject{{"encoderOmits", QJsonArray{"Encoding", "Quality"}},
                                                              {"sessionTimeout", "PT3600000S"}}}})),
             qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(onvif->GetDeviceCapabilities());
    QVERIFY(onvif->Media_GetMediaProfiles());
    QVERIFY(onvif->Media_GetVideoEncoderConfigurations());
    QCOMPARE(int(onvif->profiles.size()), 4);
    for (const auto& profile : onvif->profiles) {
        const tt__VideoEncoderConfiguration* encoder = profile->VideoEncoderConfiguration;
        QVERIFY(encoder);
        QVERIFY(!encoder->Encoding);
        QVERIFY(!encoder->Quality);
        QVERIFY(encoder->SessionTimeout);
        QCOMPARE(*encoder->SessionTimeout, 3600000000LL);
        QVERIFY(encoder->Resolution && encoder->Multicast);
    }
    for (const auto& encoder : onvif->videoEncoderConfigurations)
        QVERIFY(!encoder->Encoding && !encoder->Quality);

    FakeDevice noTimeout;
    QVERIFY2(noTimeout.start(deviceConfig({{"onvif", QJsonObject{{"encoderOmits", QJsonArray{"SessionTimeout"}}}}})),
             qPrintable(noTimeout.errorString()));
    auto other = client(noTimeout);
    QVERIFY(other->GetDeviceCapabilities());
    QVERIFY(other->Media_GetMediaProfiles());
    const tt__VideoEncoderConfiguration* encoder = other->profiles[0]->VideoEncoderConfiguration;
    QVERIFY(!encoder->SessionTimeout);
    QVERIFY(encoder->Encoding && *encoder->Encoding == tt__VideoEncoding__H264);
}

// Service and subscription addresses on another host (a private address
// behind address translation, or any host a hostile device names) are used
// on the configured host and port with their paths; the other host gets no
// request and no login. The rewrite is logged once for that host.
void TestOnvifClient::servicesOnAnotherHostUseTheConfiguredOne()
{
    FakeDevice other;
    const quint16 otherPort = other.start(deviceConfig({{"host", "127.0.0.2"}}));
    QVERIFY2(otherPort, qPrintable(other.errorString()));
    FakeDevice device;
    const QString otherHost = QStringLiteral("127.0.0.2:%1").arg(otherPort);
    QVERIFY2(device.start(deviceConfig({{"onvif", QJsonObject{{"serviceHost", otherHost}}}})),
             qPrintable(device.errorString()));
    auto onvif = client(device);
    QueryTest::LogCapture capture;

    QVERIFY(onvif->GetDeviceCapabilities());
    QCOMPARE(QString(onvif->xaddrMedia.get()), device.baseUrl() + "/onvif/media_service");
    QCOMPARE(QString(onvif->xaddrDevice.get()), device.baseUrl() + "/onvif/device_service");
    QCOMPARE(QString(onvif->xaddrReplay.get()), device.baseUrl() + "/onvif/replay_service");
    QVERIFY(onvif->capabilities->Media->XAddr.contains(otherHost)); // the kept answer as the device gave it
    QVERIFY(onvif->GetDeviceServices());
    for (const auto& entry : onvif->services)
        QVERIFY2(entry->xaddr.startsWith(device.baseUrl() + "/onvif/"), qPrintable(entry->xaddr));
    QVERIFY(onvif->GetDeviceCapabilities());

    QVERIFY(onvif->Media_GetMediaProfiles());
    QVERIFY(onvif->Media2_GetMediaProfiles());
    QVERIFY(onvif->Event_Subscribe("http://127.0.0.1:9/consumer", 1));
    QVERIFY(onvif->subscriptionAddress.startsWith(device.baseUrl() + "/onvif/subscription_"));
    QVERIFY(onvif->Event_Renew(1));
    QVERIFY(onvif->Event_SubscribeToPullPoint(QString(), 0, QString(), 0));

    QVERIFY(other.requests().isEmpty());
    QVERIFY(calls(device).contains("/onvif/media2_service GetProfiles"));
    const QStringList rewrites = capture.lines().filter("another host");
    QCOMPARE(rewrites.size(), 1);
    QVERIFY2(rewrites.first().startsWith("velmora.query "), qPrintable(rewrites.first()));
    QVERIFY2(rewrites.first().contains("127.0.0.2"), qPrintable(rewrites.first()));
}

// A recorder that protects its clock answers the unauthenticated clock
// query with a 401 page: a refused login, the calendar left as it was; the
// device's other operations answer as ever.
void TestOnvifClient::clockRefusedWithoutLogin()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig({{"faults", QJsonArray{QJsonObject{
                                            {"operation", "GetSystemDateAndTime"}, {"mode", "html"}, {"status", 401}}}}})),
             qPrintable(device.errorString()));
    auto onvif = client(device);
    QVERIFY(!onvif->GetDateAndTime());
    QCOMPARE(onvif->LastError().operation, QString("GetSystemDateAndTime"));
    QCOMPARE(onvif->LastError().kind, OnvifError::Kind::Http);
    QCOMPARE(onvif->LastError().httpStatus, 401);
    QVERIFY(onvif->LastError().loginRefused);
    QCOMPARE(onvif->utcDateTime.tm_year, 0);
    QVERIFY(onvif->GetDeviceInformation());
    QVERIFY(onvif->LastError().ok());
}

// Every form of a reported address reaches the configured host and port:
// without a scheme, a bare path, a host hidden behind a user part, another
// scheme and port. An address on the configured host stays as reported (its
// port too), without its user part.
void TestOnvifClient::reportedAddressForms()
{
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    const QString own = device.baseUrl().mid(7); // 127.0.0.1:<port>
    const QString answer =
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
        " xmlns:tt=\"http://www.onvif.org/ver10/schema\"><env:Body><tds:GetCapabilitiesResponse><tds:Capabilities>"
        "<tt:Device><tt:XAddr>http://admin:pw@127.0.0.1:1/onvif/device_service</tt:XAddr></tt:Device>"
        "<tt:Events><tt:XAddr>http://" + own + "@evil.example/onvif/event_service</tt:XAddr></tt:Events>"
        "<tt:Imaging><tt:XAddr>https://10.0.0.5:443/onvif/imaging_service?x=1</tt:XAddr></tt:Imaging>"
        "<tt:Media><tt:XAddr>10.0.0.5/onvif/media_service</tt:XAddr></tt:Media>"
        "<tt:PTZ><tt:XAddr>/onvif/ptz_service</tt:XAddr></tt:PTZ>"
        "</tds:Capabilities></tds:GetCapabilitiesResponse></env:Body></env:Envelope>";
    QVERIFY(device.setFault({{"operation", "GetCapabilities"}, {"body", answer}, {"contentType", "application/soap+xml"}}));
    auto onvif = client(device);
    QueryTest::LogCapture capture;
    QVERIFY(onvif->GetDeviceCapabilities());
    const QString base = device.baseUrl();
    QCOMPARE(QString(onvif->xaddrDevice.get()), QString("http://127.0.0.1:1/onvif/device_service"));
    QCOMPARE(QString(onvif->xaddrEvents.get()), base + "/onvif/event_service");
    QCOMPARE(QString(onvif->xaddrImaging.get()), base + "/onvif/imaging_service?x=1");
    QCOMPARE(QString(onvif->xaddrMedia.get()), base + "/onvif/media_service");
    QCOMPARE(QString(onvif->xaddrPTZ.get()), base + "/onvif/ptz_service");
    // Each other host is named once in the log; the login is not.
    QCOMPARE(capture.lines().filter("another host").size(), 3);
    QVERIFY(!capture.lines().join('\n').contains(":pw@"));
}

// Faults in the shapes devices send (SOAP 1.1, no reason, codes nested
// without end, endless reasons, WS-Security's own code) are read within
// bounds, and a refused login is told apart.
void TestOnvifClient::oddFaultsAreRead_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("faultCode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("loginRefused");
    const QString soap12 = "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\""
                           " xmlns:ter=\"http://www.onvif.org/ver10/error\"><e:Body><e:Fault>%1</e:Fault></e:Body></e:Envelope>";
    QString nested;
    for (int i = 0; i < 12; ++i)
        nested += QStringLiteral("<e:Subcode><e:Value>ter:Level%1</e:Value>").arg(i);
    nested += QString("</e:Subcode>").repeated(12);
    QTest::newRow("SOAP 1.1 fault")
        << 500
        << "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ter=\"http://www.onvif.org/ver10/error\">"
           "<s:Body><s:Fault><faultcode>ter:NotAuthorized</faultcode><faultstring>Not Authorized</faultstring>"
           "</s:Fault></s:Body></s:Envelope>"
        << "ter:NotAuthorized" << "Not Authorized" << true;
    QTest::newRow("no reason, no subcode")
        << 500 << soap12.arg("<e:Code><e:Value>e:Receiver</e:Value></e:Code>") << "SOAP-ENV:Receiver" << "" << false;
    QTest::newRow("codes nested without end")
        << 400 << soap12.arg("<e:Code><e:Value>e:Sender</e:Value>" + nested + "</e:Code><e:Reason><e:Text>deep</e:Text></e:Reason>")
        << "ter:Level6" << "deep" << false;
    QTest::newRow("endless reason")
        << 500 << soap12.arg("<e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text>" + QString(20000, 'r') + "</e:Text></e:Reason>")
        << "SOAP-ENV:Receiver" << QString(256, 'r') << false;
    QTest::newRow("WS-Security failed authentication")
        << 500
        << soap12.arg("<e:Code><e:Value>e:Sender</e:Value><e:Subcode><e:Value xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
                      "oasis-200401-wss-wssecurity-secext-1.0.xsd\">wsse:FailedAuthentication</e:Value></e:Subcode></e:Code>"
                      "<e:Reason><e:Text>Security token failed to authenticate</e:Text></e:Reason>")
        << "wsse:FailedAuthentication" << "Security token failed" << true;
}

void TestOnvifClient::oddFaultsAreRead()
{
    QFETCH(int, status);
    QFETCH(QString, fault);
    QFETCH(QString, faultCode);
    QFETCH(QString, reason);
    QFETCH(bool, loginRefused);
    FakeDevice device;
    QVERIFY2(device.start(deviceConfig()), qPrintable(device.errorString()));
    QVERIFY(device.setFault({{"operation", "GetDeviceInformation"}, {"mode", "body"}, {"status", status}, {"body", fault},
                             {"contentType", "application/soap+xml"}}));
    auto onvif = client(device);
    QVERIFY(!onvif->GetDeviceInformation());
    const OnvifError& error = onvif->LastError();
    QCOMPARE(error.kind, OnvifError::Kind::Fault);
    QCOMPARE(error.httpStatus, status);
    QVERIFY2(error.faultCode.endsWith(faultCode), qPrintable(error.faultCode));
    QVERIFY(error.faultCode.split(' ').size() <= 8);
    QVERIFY2(reason.isEmpty() ? error.reason.isEmpty() : error.reason.startsWith(reason), qPrintable(error.reason));
    QVERIFY(error.reason.size() <= 256);
    QCOMPARE(error.loginRefused, loginRefused);
}

QTEST_GUILESS_MAIN(TestOnvifClient)
#include "tst_onvifclient.moc"
