// libFuzzer harness: an ISAPI answer text through every document parser of
// HikProtocolUtility, the answer readers of the ISAPI queries, and the paging
// of the recording search; the answer's element tree read by the scanner of
// plain answers must be the one QDomDocument reads.

#include "fuzzsupport.h"
#include "openquery.h"
#include "net/isapidocument.h"
#include "net/isapiparsers.h"
#include "net/isapisearchpaging.h"
#include "net/restapi_hik.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzSupport::bytes(data, size);
    const QString xml = QString::fromUtf8(body);

    IsapiDocument read;
    IsapiDocument throughDom;
    const bool readOk = read.Read(body);
    FuzzSupport::require(readOk == throughDom.ReadThroughDom(body), "the scanner reads what QDomDocument reads");
    if (readOk)
        FuzzSupport::require(read.Outline() == throughDom.Outline(), "the scanner's tree is QDomDocument's");

    Isapi_CMSearchResult search;
    if (HikProtocolUtility::Parse_ISAPI_CMSearchResult(xml, search)) {
        // Two pages of the same answer: the second is the same page again.
        IsapiSearchPaging paging;
        QString why;
        const int before = paging.Position();
        if (paging.Advance(search, why)) {
            FuzzSupport::require(paging.Position() > before, "a page that goes on advances the position");
            if (!search.matchList.isEmpty())
                FuzzSupport::require(!paging.Advance(search, why), "the same page again ends the search");
        }
        FuzzSupport::require(paging.Position() >= 0, "the position never wraps");
    }

    Isapi_VideoInfo video;
    HikProtocolUtility::Parse_VideoInfo(xml, video);
    QList<Isapi_StreamingVideoInfo> streams;
    HikProtocolUtility::Parse_StreamingChannels(xml, streams);
    QList<Isapi_InputProxyChannel> inputs;
    HikProtocolUtility::Parser_InputProxyChannels(xml, inputs);
    QList<Isapi_PTZChannel> ptz;
    HikProtocolUtility::Parse_PTZChannels(xml, ptz);
    Isapi_DeviceInfo info;
    HikProtocolUtility::Parse_DeviceInfo(xml, info);
    QList<Isapi_RecordTrack> tracks;
    HikProtocolUtility::Parse_RecordTracks(xml, tracks);
    QString mode, localTime, zone;
    HikProtocolUtility::Parse_ISAPI_Time(xml, mode, localTime, zone);
    Isapi_RacmCapabilities racm;
    HikProtocolUtility::Parse_RacmCapabilities(xml, racm);
    Isapi_SystemCapabilities system;
    HikProtocolUtility::Parse_ISAPI_System_Capabilities(xml, system);
    Isapi_DeviceCapabilities device;
    HikProtocolUtility::Parse_ISAPI_Device_Capabilities(xml, device);
    Isapi_NetworkCapabilities network;
    HikProtocolUtility::Parse_ISAPI_Network_Capabilities(xml, network);
    Isapi_ProbeResponse probe;
    HikProtocolUtility::Parse_ProbeResponse(xml, probe);

    OpenQuery<GetDeviceInfo_Hik> identity;
    identity.feed(body);
    OpenQuery<GetVideoSourceInfo_Hik> channels;
    channels.feed(body);
    OpenQuery<GetMediaProfiles_Hik> profiles;
    if (profiles.feed(body)) {
        for (const YVN::MediaProfile& profile : qAsConst(profiles.profiles)) {
            FuzzSupport::require(profile.width >= 0 && profile.height >= 0, "picture sides are never negative");
        }
    }
    // A camera's own inputs and streams, read after its proxy lists were refused.
    OpenQuery<GetVideoSourceInfo_Hik> ownInputs;
    ownInputs.feedAfterRefusal(body);
    OpenQuery<GetMediaProfiles_Hik> ownStreams;
    if (ownStreams.feedAfterRefusal(body)) {
        for (const YVN::MediaProfile& profile : qAsConst(ownStreams.profiles))
            FuzzSupport::require(profile.width >= 0 && profile.height >= 0, "picture sides are never negative");
    }
    return 0;
}
