// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "net/isapiparsers.h"

namespace {

// Prepends the XML declaration; tests that pass a bare fragment show that the parsers do not need
// it.
QString doc(const QString& inner)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + inner;
}

// Three channels: a full one with two PacketType entries, one with an empty Video, and one whose
// enabled is "True" with a capital letter.
const QString streamingList = doc(
    "<StreamingChannelList version=\"2.0\" xmlns=\"http://www.hikvision.com/ver20/XMLSchema\">"
    "<StreamingChannel><id>101</id><channelName>A</channelName><enabled>true</enabled>"
    "<Video><enabled>true</enabled><videoInputChannelID>1</videoInputChannelID><videoCodecType>H.264</videoCodecType>"
    "<videoResolutionWidth>1920</videoResolutionWidth><videoResolutionHeight>1080</videoResolutionHeight>"
    "<maxFrameRate>2500</maxFrameRate><H264Profile>Main</H264Profile><GovLength>50</GovLength>"
    "<PacketType>RTP</PacketType><PacketType>PS</PacketType></Video></StreamingChannel>"
    "<StreamingChannel><id>102</id><Video/></StreamingChannel>"
    "<StreamingChannel><id>103</id><enabled>True</enabled></StreamingChannel>"
    "</StreamingChannelList>");

} // namespace

class TestIsapiParsers : public QObject
{
    Q_OBJECT

private slots:
    void searchResult()
    {
        // The first match has a start time in UTC notation, an end time that cannot be parsed, and
        // two metadataMatches, the second of them empty; the second match holds only a trackID.
        const QString xml = doc(
            "<CMSearchResult version=\"2.0\" xmlns=\"http://www.hikvision.com/ver20/XMLSchema\">"
            "<searchID>abc</searchID><responseStatus>true</responseStatus><responseStatusStrg>MORE</responseStatusStrg>"
            "<numOfMatches>2</numOfMatches><matchList>"
            "<searchMatchItem><sourceID>s</sourceID><trackID>101</trackID>"
            "<timeSpan><startTime>2019-06-01T10:15:00Z</startTime><endTime>bad</endTime></timeSpan>"
            "<mediaSegmentDescriptor><contentType>video</contentType><playbackURI>rtsp://x/</playbackURI></mediaSegmentDescriptor>"
            "<metadataMatches><metadataDescriptor>a</metadataDescriptor></metadataMatches>"
            "<metadataMatches/></searchMatchItem>"
            "<searchMatchItem><trackID>102</trackID></searchMatchItem>"
            "</matchList></CMSearchResult>");
        Isapi_CMSearchResult result;
        QVERIFY(HikProtocolUtility::Parse_ISAPI_CMSearchResult(xml, result));
        QCOMPARE(result.searchID, QStringLiteral("abc"));
        QCOMPARE(result.responseStatus, QStringLiteral("true"));
        QCOMPARE(result.responseStatusStrg, QStringLiteral("MORE"));
        QCOMPARE(result.numOfMatches, 2);
        QCOMPARE(result.matchList.size(), 2);
        const Isapi_SearchMatchItem& m = result.matchList.at(0);
        // The trailing Z does not yield a UTC time: the clock time is kept and marked as local
        // time.
        QCOMPARE(m.startTime, QDateTime(QDate(2019, 6, 1), QTime(10, 15)));
        QCOMPARE(m.startTime.timeSpec(), Qt::LocalTime);
        // An end time that does not parse leaves an invalid QDateTime rather than failing the
        // call.
        QVERIFY(!m.endTime.isValid());
        QCOMPARE(m.contentType, QStringLiteral("video"));
        QVERIFY(m.codecType.isEmpty());
        QCOMPARE(m.playbackURI, QStringLiteral("rtsp://x/"));
        // The empty metadataMatches still adds an entry, an empty string.
        QCOMPARE(m.metadataDescriptors, (QStringList{"a", ""}));
        // A missing startTime leaves a null date-time, and a missing metadataMatches leaves an
        // empty list.
        QVERIFY(result.matchList.at(1).startTime.isNull());
        QVERIFY(result.matchList.at(1).metadataDescriptors.isEmpty());

        Isapi_CMSearchResult bare;
        // A result with no numOfMatches and no matchList is still accepted and keeps the defaults.
        QVERIFY(HikProtocolUtility::Parse_ISAPI_CMSearchResult(doc("<CMSearchResult><responseStatusStrg>OK</responseStatusStrg></CMSearchResult>"), bare));
        QCOMPARE(bare.numOfMatches, 0);
        QVERIFY(bare.matchList.isEmpty());
        // An unclosed root fails, and so does a well-formed answer with another root element.
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_CMSearchResult("<CMSearchResult>", bare));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_CMSearchResult(doc("<ResponseStatus/>"), bare));
    }

    // Only the exact lower-case "true" sets the flag; a capital letter, empty text and "1" all
    // read as false.
    void videoInfoFlags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("True") << "True" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("1") << "1" << false;
    }

    void videoInfoFlags()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        Isapi_VideoInfo info;
        // The flag starts at the opposite of the expected value, so the check proves that the
        // parser wrote it rather than left it alone.
        info.enabled = !enabled;
        // The Video fragment carries no declaration and is still parsed.
        QVERIFY(HikProtocolUtility::Parse_VideoInfo(QStringLiteral("<Video><enabled>%1</enabled></Video>").arg(text), info));
        QCOMPARE(info.enabled, enabled);
    }

    void streamingChannels()
    {
        QList<Isapi_StreamingVideoInfo> a;
        QList<Isapi_StreamingVideoInfo> b;
        QVERIFY(HikProtocolUtility::Parse_StreamingChannels(streamingList, a));
        // The proxy variant reads the same list into the same values.
        QVERIFY(HikProtocolUtility::Parse_StreamingProxyChannels(streamingList, b));
        QCOMPARE(a.size(), 3);
        QCOMPARE(b.size(), 3);
        QCOMPARE(a.at(0).id, QStringLiteral("101"));
        QCOMPARE(a.at(0).channelName, QStringLiteral("A"));
        QVERIFY(a.at(0).enabled);
        QCOMPARE(a.at(0).video.videoResolutionWidth, 1920);
        // maxFrameRate is taken as sent, 2500, without any scaling.
        QCOMPARE(a.at(0).video.maxFrameRate, 2500);
        QCOMPARE(a.at(0).video.h264Profile, QStringLiteral("Main"));
        QCOMPARE(a.at(0).video.govLength, 50);
        // Repeated PacketType elements are collected in document order.
        QCOMPARE(a.at(0).video.packetTypes, (QStringList{"RTP", "PS"}));
        QCOMPARE(b.at(0).video.packetTypes, a.at(0).video.packetTypes);
        QCOMPARE(a.at(1).id, QStringLiteral("102"));
        // An empty Video leaves the codec type a null string.
        QVERIFY(a.at(1).video.videoCodecType.isNull());
        // "True" is not "true", so the third channel stays disabled.
        QVERIFY(!a.at(2).enabled);

        // lists are appended to, never cleared
        QVERIFY(HikProtocolUtility::Parse_StreamingChannels(streamingList, a));
        QCOMPARE(a.size(), 6);
        // A failed parse adds nothing, so the size stays at six.
        QVERIFY(!HikProtocolUtility::Parse_StreamingChannels("<StreamingChannelList>", a));
        QVERIFY(!HikProtocolUtility::Parse_StreamingChannels(doc("<Other/>"), a));
        QCOMPARE(a.size(), 6);
    }

    void inputProxyChannels()
    {
        // The first channel has a full sourceInputPortDescriptor with a port that is not a number;
        // the second has only its id.
        const QString xml = doc(
            "<InputProxyChannelList><InputProxyChannel><id>1</id><name>Door</name><enableAnr>true</enableAnr>"
            "<sourceInputPortDescriptor><proxyProtocol>HIKVISION</proxyProtocol><ipAddress>10.0.0.9</ipAddress>"
            "<managePortNo>8000</managePortNo><srcInputPort>abc</srcInputPort><userName>u</userName></sourceInputPortDescriptor>"
            "</InputProxyChannel><InputProxyChannel><id>2</id></InputProxyChannel></InputProxyChannelList>");
        QList<Isapi_InputProxyChannel> list;
        QVERIFY(HikProtocolUtility::Parser_InputProxyChannels(xml, list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).name, QStringLiteral("Door"));
        QVERIFY(list.at(0).enableAnr);
        QCOMPARE(list.at(0).ipAddress, QStringLiteral("10.0.0.9"));
        QCOMPARE(list.at(0).managePortNo, 8000);
        // "abc" does not parse as a number and gives 0.
        QCOMPARE(list.at(0).srcInputPort, 0);
        QCOMPARE(list.at(0).userName, QStringLiteral("u"));
        // Without a descriptor, the protocol stays a null string.
        QVERIFY(list.at(1).proxyProtocol.isNull());
        // A single channel as the root is refused; the root has to be the list.
        QVERIFY(!HikProtocolUtility::Parser_InputProxyChannels(doc("<InputProxyChannel/>"), list));
    }

    void ptzChannels()
    {
        QList<Isapi_PTZChannel> list;
        // An empty PTZChannel still adds an entry, with a null id.
        QVERIFY(HikProtocolUtility::Parse_PTZChannels(doc("<PTZChannelList><PTZChannel><id>1</id></PTZChannel><PTZChannel/></PTZChannelList>"), list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).id, QStringLiteral("1"));
        QVERIFY(list.at(1).id.isNull());
        // The root has to be PTZChannelList.
        QVERIFY(!HikProtocolUtility::Parse_PTZChannels(doc("<PTZChannels/>"), list));
    }

    void deviceInfo()
    {
        Isapi_DeviceInfo info;
        // model is preset and absent from the answer, so it must keep its value.
        info.model = "kept";
        QVERIFY(HikProtocolUtility::Parse_DeviceInfo(
            doc("<DeviceInfo xmlns=\"http://www.hikvision.com/ver20/XMLSchema\"><deviceName>N</deviceName><deviceID>D</deviceID>"
                "<deviceType>NVR</deviceType><telecontrolID>12</telecontrolID><deviceName>Later</deviceName></DeviceInfo>"),
            info));
        // deviceName appears twice, and the later one wins.
        QCOMPARE(info.deviceName, QStringLiteral("Later"));
        QCOMPARE(info.deviceID, QStringLiteral("D"));
        QCOMPARE(info.deviceType, QStringLiteral("NVR"));
        QCOMPARE(info.telecontrolID, 12);
        QCOMPARE(info.model, QStringLiteral("kept"));

        // The number is read as decimal, so "0x1F" fails and gives 0.
        QVERIFY(HikProtocolUtility::Parse_DeviceInfo(doc("<DeviceInfo><telecontrolID>0x1F</telecontrolID></DeviceInfo>"), info));
        QCOMPARE(info.telecontrolID, 0);
        // Under a prefixed root the call succeeds, but the prefixed model is not found by its
        // plain name, so model keeps its value.
        QVERIFY(HikProtocolUtility::Parse_DeviceInfo(doc("<ns:DeviceInfo xmlns:ns=\"urn:x\"><ns:model>M</ns:model></ns:DeviceInfo>"), info));
        QCOMPARE(info.model, QStringLiteral("kept"));
        QVERIFY(!HikProtocolUtility::Parse_DeviceInfo("<DeviceInfo>", info));
    }

    void recordTrackDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("trackType");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("framerate");
        QTest::addColumn<int>("bitrate");
        // Description is a comma-separated list of key=value pairs; each row gives the fields
        // expected from it, with empty text and 0 wherever a field is not read.
        QTest::newRow("all six") << "trackType=video,contentType=audio,codecType=H.264,resolution=1920x1080,framerate=25,bitrate=4096 Kbps"
                                 << "video" << "audio" << 1920 << 1080 << 25 << 4096;
        // The blank after the comma stays part of the key, so " contentType" is not recognized.
        QTest::newRow("blank after comma") << "trackType=video, contentType=audio" << "video" << "" << 0 << 0 << 0 << 0;
        // Only a lower-case x splits the resolution, and a bitrate counts only with a unit after
        // exactly one blank, as the "4096 Kbps" and "512 kbps" rows show.
        QTest::newRow("upper-case X, no unit") << "resolution=1920X1080,bitrate=4096" << "" << "" << 0 << 0 << 0 << 0;
        QTest::newRow("two blanks before unit") << "bitrate=4096  Kbps" << "" << "" << 0 << 0 << 0 << 0;
        // A pair with two equals signs is skipped; of several pairs with the same key, the last
        // one sets the field.
        QTest::newRow("a=b=c ignored, later key wins") << "trackType=a=b,trackType=x,trackType=y" << "y" << "" << 0 << 0 << 0 << 0;
        // Line feeds are removed before the text is split, so "vi" and "deo" join into "video",
        // and "framerate" loses its leading line feed.
        QTest::newRow("line feeds removed") << "trackType=vi\ndeo,\nframerate=12" << "video" << "" << 0 << 0 << 12 << 0;
        // As firmware in the field writes it: a decimal rate and its unit.
        QTest::newRow("decimal frame rate") << "trackType=video,framerate=1.960000 fps,bitrate=512 kbps" << "video" << ""
                                            << 0 << 0 << 2 << 512;
        QTest::newRow("whole frame rate with unit") << "framerate=25.000000 fps" << "" << "" << 0 << 0 << 25 << 0;
        // A value beyond the range of int gives 0, and the next row shows that a negative one does
        // too.
        QTest::newRow("frame rate beyond range") << "framerate=1e300 fps" << "" << "" << 0 << 0 << 0 << 0;
        QTest::newRow("negative frame rate") << "framerate=-25" << "" << "" << 0 << 0 << 0 << 0;
    }

    void recordTrackDescription()
    {
        QFETCH(QString, description);
        QFETCH(QString, trackType);
        QFETCH(QString, contentType);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, framerate);
        QFETCH(int, bitrate);
        QList<Isapi_RecordTrack> tracks;
        // toHtmlEscaped escapes <, >, & and quotes, so each description goes into the XML as plain
        // text.
        const QString xml = doc(QStringLiteral("<TrackList><Track><id>101</id><Channel>1</Channel><Enable>TRUE</Enable>"
                                               "<Description>%1</Description><SrcDescriptor><SrcChannel>1</SrcChannel></SrcDescriptor>"
                                               "</Track></TrackList>")
                                    .arg(description.toHtmlEscaped()));
        QVERIFY(HikProtocolUtility::Parse_RecordTracks(xml, tracks));
        QCOMPARE(tracks.size(), 1);
        const Isapi_RecordTrack& t = tracks.at(0);
        QCOMPARE(t.id, QStringLiteral("101"));
        // Enable is "TRUE", which is not the exact "true", so the track reads as disabled.
        QVERIFY(!t.enable);
        QCOMPARE(t.srcChannel, QStringLiteral("1"));
        QCOMPARE(t.trackType, trackType);
        QCOMPARE(t.contentType, contentType);
        QCOMPARE(t.width, width);
        QCOMPARE(t.height, height);
        QCOMPARE(t.framerate, framerate);
        QCOMPARE(t.bitrate, bitrate);
    }

    void recordTracksNestedAndAppended()
    {
        // The second Track sits inside Group, so tracks are found at any depth.
        const QString xml = doc("<TrackList><Track><id>1</id></Track><Group><Track><id>2</id><Enable>true</Enable></Track></Group></TrackList>");
        QList<Isapi_RecordTrack> tracks;
        QVERIFY(HikProtocolUtility::Parse_RecordTracks(xml, tracks));
        // Reading twice appends, giving the id order 1, 2, 1, 2.
        QVERIFY(HikProtocolUtility::Parse_RecordTracks(xml, tracks));
        QCOMPARE(tracks.size(), 4);
        QCOMPARE(tracks.at(1).id, QStringLiteral("2"));
        QVERIFY(tracks.at(1).enable);
        QCOMPARE(tracks.at(2).id, QStringLiteral("1"));
    }

    void time()
    {
        // Each output starts with a marker, so the test can see which outputs the parser leaves
        // alone.
        QString mode = "m";
        QString local = "l";
        QString zone = "z";
        QVERIFY(HikProtocolUtility::Parse_ISAPI_Time(doc("<Time><timeMode>NTP</timeMode><localTime> 2019-06-01T10:00:00+08:00</localTime></Time>"), mode, local, zone));
        QCOMPARE(mode, QStringLiteral("NTP"));
        // The text is kept exactly, leading blank and offset included, without being parsed.
        QCOMPARE(local, QStringLiteral(" 2019-06-01T10:00:00+08:00"));
        // There is no timeZone element, so zone keeps its marker.
        QCOMPARE(zone, QStringLiteral("z"));
        // Another root name still succeeds, yet timeMode under it is not read, and mode stays
        // "NTP".
        QVERIFY(HikProtocolUtility::Parse_ISAPI_Time(doc("<TimeInfo><timeMode>X</timeMode></TimeInfo>"), mode, local, zone));
        QCOMPARE(mode, QStringLiteral("NTP"));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_Time("", mode, local, zone));
    }

    void racmCapabilities()
    {
        Isapi_RacmCapabilities caps;
        // recordSearchType is preset and absent from the first answer, so it must survive the
        // call.
        caps.recordSearchType = QStringList{"kept"};
        // The answer mixes a flag in capitals, a count written as a word, an opt list with an
        // empty item, and isSupportCheckPassword directly under RacmCap.
        QVERIFY(HikProtocolUtility::Parse_RacmCapabilities(
            doc("<RacmCap><isSupportRaid>true</isSupportRaid><isSupportZeroChan>TRUE</isSupportZeroChan>"
                "<inputProxyNums>8</inputProxyNums><nasNums>eight</nasNums>"
                "<pictureSearchType opt=\"time,event,,pic\"/><isSupportCheckPassword>true</isSupportCheckPassword>"
                "<isSupportPOS>true</isSupportPOS></RacmCap>"),
            caps));
        QVERIFY(caps.isSupportRaid);
        // Only the exact "true" sets a flag, so "TRUE" gives false.
        QVERIFY(!caps.isSupportZeroChan);
        QCOMPARE(caps.inputProxyNums, 8);
        // "eight" is not a number and gives 0.
        QCOMPARE(caps.nasNums, 0);
        // The opt attribute is split on commas, and empty items are kept.
        QCOMPARE(caps.pictureSearchType, (QStringList{"time", "event", "", "pic"}));
        QCOMPARE(caps.recordSearchType, QStringList{"kept"});
        // isSupportCheckPassword is read only under isSupportCheckIpcSecurity, as the second
        // answer shows; directly under RacmCap it is ignored.
        QVERIFY(!caps.isSupportCheckPassword);
        QVERIFY(caps.isSupportPOS);

        QVERIFY(HikProtocolUtility::Parse_RacmCapabilities(
            doc("<RacmCap><recordSearchType/><isSupportCheckIpcSecurity><isSupportCheckPassword>true</isSupportCheckPassword>"
                "</isSupportCheckIpcSecurity></RacmCap>"),
            caps));
        // An empty recordSearchType element replaces the list with one empty item.
        QCOMPARE(caps.recordSearchType, QStringList{""});
        QVERIFY(caps.isSupportCheckPassword);
        // The root has to be RacmCap.
        QVERIFY(!HikProtocolUtility::Parse_RacmCapabilities(doc("<RacmCaps/>"), caps));
    }

    void networkCapabilities()
    {
        Isapi_NetworkCapabilities caps;
        // The SNMP flag is preset to show that an empty SnmpCap leaves it unchanged.
        caps.snmpCap.isSupport = true;
        QVERIFY(HikProtocolUtility::Parse_ISAPI_Network_Capabilities(
            doc("<NetworkCap><isSupportNtp>true</isSupportNtp><verificationCode> ab </verificationCode>"
                "<GB28181Cap><isSupportGB28181Service>true</isSupportGB28181Service></GB28181Cap><SnmpCap/></NetworkCap>"),
            caps));
        QVERIFY(caps.isSupportNtp);
        // verificationCode keeps its surrounding blanks.
        QCOMPARE(caps.verificationCode, QStringLiteral(" ab "));
        QVERIFY(caps.gb28181Cap.isSupportGB28181Service);
        QVERIFY(caps.snmpCap.isSupport); // SnmpCap without isSupport leaves the flag

        // An explicit false clears the flag.
        QVERIFY(HikProtocolUtility::Parse_ISAPI_Network_Capabilities(doc("<NetworkCap><SnmpCap><isSupport>false</isSupport></SnmpCap></NetworkCap>"), caps));
        QVERIFY(!caps.snmpCap.isSupport);
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_Network_Capabilities(doc("<Network/>"), caps));
        // The SNMP parser also checks its root and refuses any other name.
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_SnmpCapabilities(doc("<Snmp/>"), caps.snmpCap));
    }

    // The system capabilities in every shape devices send; the answer of
    // "/ISAPI/System/capabilities" is "DeviceCap" holding "SysCap".
    void systemCapabilities_data()
    {
        // Each row is an answer and the two flags expected from it; every row parses successfully,
        // even rows that yield no flags.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("dst");
        QTest::addColumn<bool>("externalDevice");
        QTest::newRow("SysCaps document") << doc("<SysCaps><isSupportDst>true</isSupportDst></SysCaps>") << true << false;
        // Line breaks between elements, the namespace, a NetworkCap nested in SysCap and a count
        // after SysCap must not disturb the two flags.
        QTest::newRow("device answer")
            << QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<DeviceCap version=\"2.0\" xmlns=\"http://www.hikvision.com/ver20/XMLSchema\">\n"
                       "<SysCap>\n<isSupportDst>true</isSupportDst>\n<NetworkCap><isSupportWireless>false"
                       "</isSupportWireless></NetworkCap>\n<isSupportExternalDevice>true</isSupportExternalDevice>\n"
                       "</SysCap>\n<voicetalkNums>1</voicetalkNums>\n</DeviceCap>\n")
            << true << true;
        // Flags are read when SysCap is itself the root; the absent isSupportDst stays false.
        QTest::newRow("SysCap part alone") << doc("<SysCap><isSupportExternalDevice>true</isSupportExternalDevice></SysCap>")
                                           << false << true;
        // Flags directly under DeviceCap are not inside SysCap, so they are not read.
        QTest::newRow("flags not under SysCap") << doc("<DeviceCap><isSupportDst>true</isSupportDst></DeviceCap>") << false
                                                << false;
        // Under any other root, SysCap is not looked for.
        QTest::newRow("other root") << doc("<Caps><SysCap><isSupportDst>true</isSupportDst></SysCap></Caps>") << false
                                    << false;
    }

    void systemCapabilities()
    {
        QFETCH(QString, xml);
        QFETCH(bool, dst);
        QFETCH(bool, externalDevice);
        Isapi_SystemCapabilities sys;
        // Every row is accepted, so only the flags show what was read.
        QVERIFY(HikProtocolUtility::Parse_ISAPI_System_Capabilities(xml, sys));
        QCOMPARE(sys.isSupportDst, dst);
        QCOMPARE(sys.isSupportExternalDevice, externalDevice);
    }

    void deviceCapabilities()
    {
        Isapi_DeviceCapabilities caps;
        // The device flags sit beside SysCap, whose own flags fill the sysCap part.
        QVERIFY(HikProtocolUtility::Parse_ISAPI_Device_Capabilities(
            doc("<DeviceCap><SysCap><isSupportDst>true</isSupportDst></SysCap><voicetalkNums>2</voicetalkNums>"
                "<isSupportSnapshot>true</isSupportSnapshot><isSupportCloud>yes</isSupportCloud></DeviceCap>"),
            caps));
        QVERIFY(caps.sysCap.isSupportDst);
        QCOMPARE(caps.voicetalkNums, 2);
        QVERIFY(caps.isSupportSnapshot);
        // "yes" reads as false, like any text other than "true".
        QVERIFY(!caps.isSupportCloud);

        Isapi_DeviceCapabilities nested;
        // The call succeeds with DeviceCap below another root, but nothing is read, so the count
        // stays 0.
        QVERIFY(HikProtocolUtility::Parse_ISAPI_Device_Capabilities(doc("<Wrap><DeviceCap><voicetalkNums>2</voicetalkNums></DeviceCap></Wrap>"), nested));
        QCOMPARE(nested.voicetalkNums, 0);
    }

    void probeResponse()
    {
        Isapi_ProbeResponse probe;
        QVERIFY(HikProtocolUtility::Parse_ProbeResponse(
            doc("<ProbeMatch><CommandPort>8000</CommandPort><HttpPort>80</HttpPort><DHCP>true</DHCP>"
                "<DeviceType>camera</DeviceType><MAC>aa-bb</MAC><Activated>true</Activated></ProbeMatch>"),
            probe));
        QCOMPARE(probe.commandPort, 8000);
        QCOMPARE(probe.httpPort, 80);
        QVERIFY(probe.dhcp);
        // DeviceType is not a number, so it gives 0.
        QCOMPARE(probe.deviceType, 0);
        QCOMPARE(probe.mac, QStringLiteral("aa-bb"));
        QVERIFY(probe.activated);
        // A start tag cut off before its closing bracket fails.
        QVERIFY(!HikProtocolUtility::Parse_ProbeResponse("<ProbeMatch", probe));
    }

    // An answer nested a few megabytes deep is refused at once by every
    // reader: read as a DOM, it would hold the thread for hours.
    void deepNestingIsRefused()
    {
        // 200000 nested a elements inside DeviceInfo make the answer 200001 elements deep.
        QString xml = QStringLiteral("<DeviceInfo>");
        // Each level adds seven characters, "<a>" and "</a>", so eight per level reserves room for
        // the whole text up front.
        xml.reserve(8 * 200000);
        for (int k = 0; k < 200000; ++k)
            xml += QLatin1String("<a>");
        for (int k = 0; k < 200000; ++k)
            xml += QLatin1String("</a>");
        xml += QStringLiteral("</DeviceInfo>");

        Isapi_VideoInfo video;
        QList<Isapi_StreamingVideoInfo> streams;
        QList<Isapi_PTZChannel> ptz;
        Isapi_DeviceInfo info;
        QString mode, local, zone;
        Isapi_RacmCapabilities racm;
        Isapi_SystemCapabilities system;
        Isapi_DeviceCapabilities device;
        Isapi_NetworkCapabilities network;
        Isapi_ProbeResponse probe;
        Isapi_CMSearchResult search;
        // All eleven parsers get the same text, each with an output of its own, and each must
        // return false.
        QVERIFY(!HikProtocolUtility::Parse_VideoInfo(xml, video));
        QVERIFY(!HikProtocolUtility::Parse_StreamingChannels(xml, streams));
        QVERIFY(!HikProtocolUtility::Parse_PTZChannels(xml, ptz));
        QVERIFY(!HikProtocolUtility::Parse_DeviceInfo(xml, info));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_Time(xml, mode, local, zone));
        QVERIFY(!HikProtocolUtility::Parse_RacmCapabilities(xml, racm));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_System_Capabilities(xml, system));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_Device_Capabilities(xml, device));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_Network_Capabilities(xml, network));
        QVERIFY(!HikProtocolUtility::Parse_ProbeResponse(xml, probe));
        QVERIFY(!HikProtocolUtility::Parse_ISAPI_CMSearchResult(xml, search));
    }

    void delayProcessesEvents()
    {
        // No wait at all returns at once: it lets nothing run, not even a
        // call that is already queued.
        bool queuedRan = false;
        // The lambda is queued on the application object and runs only when posted events are
        // processed.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&queuedRan]() { queuedRan = true; },
                                  Qt::QueuedConnection);
        // A wait of zero or less returns without processing events, so the queued call stays
        // pending.
        HikProtocolUtility::delay(0);
        HikProtocolUtility::delay(-50);
        QVERIFY(!queuedRan);
        // Processing the posted events runs the call, which shows it had been waiting in the
        // queue.
        QCoreApplication::sendPostedEvents();
        QVERIFY(queuedRan);

        bool fired = false;
        // A 10 ms timer must fire during a 150 ms delay, which shows that delay processes events
        // while it waits.
        QTimer::singleShot(10, [&fired]() { fired = true; });
        QElapsedTimer clock;
        clock.start();
        HikProtocolUtility::delay(150);
        QVERIFY(fired);
        // 140 rather than 150 allows a 10 ms margin for timer precision.
        QVERIFY(clock.elapsed() >= 140);
    }
};

QTEST_GUILESS_MAIN(TestIsapiParsers)
#include "tst_isapiparsers.moc"
