// Recording, search and replay operations of the ONVIF client.

#include "yvn_onvifdevicemanagement.h"

#include <QLoggingCategory>

#include "core/logging.h"
#include "onvifcall_p.h"
#include "soapRecordingBindingProxy.h"
#include "soapReplayBindingProxy.h"
#include "soapSearchBindingProxy.h"

namespace {

// A search scope of source references (Type left empty).
void addSources(tt__SearchScope& scope, const std::vector<QString>& sourceTokens)
{
    // Each token becomes a SourceReference allocated without a soap context, so the scope does not
    // free it; releaseSources must be called once the request that points at the scope is done.
    for (const QString& token : sourceTokens) {
        tt__SourceReference* reference = soap_new_tt__SourceReference(nullptr);
        reference->Token = token;
        scope.IncludedSources.push_back(reference);
    }
}

// Deletes every reference that addSources put in and empties the list, so the scope's own
// destructor finds no dangling pointers.
void releaseSources(tt__SearchScope& scope)
{
    for (tt__SourceReference* reference : scope.IncludedSources)
        OnvifDelete(reference);
    scope.IncludedSources.clear();
}

} // namespace

bool YVN_OnvifDeviceManagement::Recording_GetRecordings()
{
    _trc__GetRecordings request;
    _trc__GetRecordingsResponse response;
    // The callback runs even when the call fails, so recordingsResponse is replaced on every call,
    // never left holding an older answer.
    return call(xaddrRecording.get(), &RecordingBindingProxy::GetRecordings, request, response, [&](bool ok) {
        // The kept record holds the answer as far as it was read.
        recordingsResponse.reset(OnvifCopy(&response));
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Recording_GetServiceCapabilities()
{
    _trc__GetServiceCapabilities request;
    _trc__GetServiceCapabilitiesResponse response;
    RecordingBindingProxy proxy;
    bool sent = false;
    // Tries the known service addresses in this order and stops at the first that answers; the
    // result is false when at least one address was tried and all failed, and noteNoAddress's
    // result only when every address was empty.
    for (const char* address :
         {xaddrRecording.get(), xaddrSearch.get(), xaddrReplay.get(), xaddrDevice.get(), xaddrMedia.get()}) {
        // Services the device did not announce are skipped, not reported.
        if (!*address)
            continue;
        sent = true;
        OnvifCall::setUp(proxy, address, callTimeoutMs);
        if (invoke(proxy, "GetServiceCapabilities", [&] { return proxy.GetServiceCapabilities(&request, response); })) {
            // The response is a local, so its capabilities are copied into the member before the
            // function returns.
            OnvifCall::keepCopy(recordingCapabilities, response.Capabilities);
            return true;
        }
        // Frees what the failed attempt read before the same proxy is set up for the next address.
        proxy.destroy();
    }
    return sent ? false : noteNoAddress("GetServiceCapabilities");
}

bool YVN_OnvifDeviceManagement::Recording_GetRecordingConfiguration()
{
    _trc__GetRecordingConfiguration request;
    _trc__GetRecordingConfigurationResponse response;
    RecordingBindingProxy proxy;
    bool sent = false;
    // Same scheme as Recording_GetServiceCapabilities, over a different list of addresses: the
    // first one that answers fills recordingConfiguration.
    for (const char* address : {xaddrRecording.get(), xaddrReplay.get(), xaddrDevice.get(), xaddrMedia.get(),
                                xaddrImaging.get(), xaddrPTZ.get()}) {
        if (!*address)
            continue;
        sent = true;
        OnvifCall::setUp(proxy, address, callTimeoutMs);
        if (invoke(proxy, "GetRecordingConfiguration",
                   [&] { return proxy.GetRecordingConfiguration(&request, response); })) {
            OnvifCall::keepCopy(recordingConfiguration, response.RecordingConfiguration);
            return true;
        }
        proxy.destroy();
    }
    return sent ? false : noteNoAddress("GetRecordingConfiguration");
}

bool YVN_OnvifDeviceManagement::Search_GetRecordingSummary(tt__RecordingSummary& summary)
{
    _tse__GetRecordingSummary request;
    _tse__GetRecordingSummaryResponse response;
    return call(xaddrSearch.get(), &SearchBindingProxy::GetRecordingSummary, request, response, [&](bool ok) {
        // A successful answer without a Summary still returns true and leaves the caller's summary
        // as it was.
        if (ok && response.Summary) {
            OnvifPtr<tt__RecordingSummary> copy(OnvifCopy(response.Summary));
            // The caller's summary is cleared, then swapped with the copy, so it ends up holding
            // the copied fields and the OnvifPtr disposes of the emptied former contents.
            OnvifClear(summary);
            std::swap(summary, *copy);
        }
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Search_FindRecordings(QString& searchToken, std::vector<QString>& sourceTokens,
                                                      int maxMatches, int keepAliveTime)
{
    // The scope and maxMatches are locals that the request points at, so they must outlive the
    // call; the sources are released only after it, whether it succeeded or not.
    tt__SearchScope scope;
    addSources(scope, sourceTokens);
    _tse__FindRecordings request;
    request.Scope = &scope;
    request.MaxMatches = &maxMatches;
    request.KeepAliveTime = keepAliveTime;
    _tse__FindRecordingsResponse response;
    const bool ok = call(xaddrSearch.get(), &SearchBindingProxy::FindRecordings, request, response, [&](bool ok) {
        // searchToken is written only on success; on failure it keeps what the caller passed in.
        if (ok)
            searchToken = response.SearchToken;
        return ok;
    });
    releaseSources(scope);
    return ok;
}

bool YVN_OnvifDeviceManagement::Search_GetRecordingSearchResults(QString searchToken,
                                                                 std::vector<tt__RecordingInformation*>& results,
                                                                 int minResults, int maxResults, int waitTime)
{
    // request.WaitTime needs the address of a LONG64, so the int is widened into a local that
    // lives through the call; waitTime is also passed to call itself.
    LONG64 wait = waitTime;
    _tse__GetRecordingSearchResults request;
    request.SearchToken = searchToken;
    request.MinResults = &minResults;
    request.MaxResults = &maxResults;
    request.WaitTime = &wait;
    _tse__GetRecordingSearchResultsResponse response;
    // Copies of the results are appended, not substituted, so repeated calls with the same token
    // gather page after page in one vector.
    auto takeIn = [&](bool ok) {
        if (ok && response.ResultList)
            OnvifCall::appendFilled(results, response.ResultList->RecordingInformation, Copy_tt_RecordingInformation);
        return ok;
    };
    return call(xaddrSearch.get(), &SearchBindingProxy::GetRecordingSearchResults, request, response, takeIn, waitTime);
}

bool YVN_OnvifDeviceManagement::Search_FindEvents(bool includeStartState, QDateTime startPoint, QDateTime endPoint,
                                                  int maxMatches, int keepAliveTime, std::vector<QString> sourceTokens,
                                                  QString recordingToken, QString& searchToken)
{
    tt__SearchScope scope;
    addSources(scope, sourceTokens);
    // An empty recording reference would match no recording at all: the
    // scope names a recording only when there is one.
    if (!recordingToken.isEmpty())
        scope.IncludedRecordings.push_back(recordingToken);
    tt__EventFilter filter;
    _tse__FindEvents request;
    request.StartPoint = startPoint;
    // An invalid endPoint leaves EndPoint unset, so the request carries no end point.
    if (endPoint.isValid())
        request.EndPoint = &endPoint;
    request.Scope = &scope;
    // The filter is default-constructed and sent as is.
    request.SearchFilter = &filter;
    request.IncludeStartState = includeStartState;
    request.MaxMatches = &maxMatches;
    request.KeepAliveTime = keepAliveTime;
    _tse__FindEventsResponse response;
    const bool ok = call(xaddrSearch.get(), &SearchBindingProxy::FindEvents, request, response, [&](bool ok) {
        if (ok)
            searchToken = response.SearchToken;
        return ok;
    });
    releaseSources(scope);
    return ok;
}

// The order of the last three parameters is wait, max, min, the reverse of
// Search_GetRecordingSearchResults; callers must match it.
bool YVN_OnvifDeviceManagement::Search_GetEventSearchResults(QString searchToken,
                                                             std::vector<tt__FindEventResult*>& results,
                                                             long long waitTime, int maxResults, int minResults)
{
    LONG64 wait = waitTime;
    _tse__GetEventSearchResults request;
    request.SearchToken = searchToken;
    request.MinResults = &minResults;
    request.MaxResults = &maxResults;
    request.WaitTime = &wait;
    _tse__GetEventSearchResultsResponse response;
    auto takeIn = [&](bool ok) {
        if (ok && response.ResultList)
            OnvifCall::appendFilled(results, response.ResultList->Result, Copy_tt_FindEventResult);
        return ok;
    };
    return call(xaddrSearch.get(), &SearchBindingProxy::GetEventSearchResults, request, response, takeIn, waitTime);
}

bool YVN_OnvifDeviceManagement::Search_EndSearch(QString searchToken, QDateTime& endPoint)
{
    _tse__EndSearch request;
    request.SearchToken = searchToken;
    _tse__EndSearchResponse response;
    return call(xaddrSearch.get(), &SearchBindingProxy::EndSearch, request, response, [&](bool ok) {
        // endPoint is written only on success.
        if (ok)
            endPoint = response.Endpoint;
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Search_GetRecordingInformation(QString recordingToken,
                                                               tt__RecordingInformation& information)
{
    _tse__GetRecordingInformation request;
    request.RecordingToken = recordingToken;
    _tse__GetRecordingInformationResponse response;
    return call(xaddrSearch.get(), &SearchBindingProxy::GetRecordingInformation, request, response, [&](bool ok) {
        // The caller's information is overwritten by a copy only when the answer holds one;
        // otherwise it stays untouched and the result is still true.
        if (ok && response.RecordingInformation)
            Copy_tt_RecordingInformation(&information, response.RecordingInformation);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Search_GetMediaAttributes(QDateTime time, std::vector<QString>& recordingTokens)
{
    _tse__GetMediaAttributes request;
    request.RecordingTokens = recordingTokens;
    request.Time = time;
    _tse__GetMediaAttributesResponse response;
    // Without a callback only the success of the call comes back; the caller receives no
    // attributes.
    return call(xaddrSearch.get(), &SearchBindingProxy::GetMediaAttributes, request, response);
}

bool YVN_OnvifDeviceManagement::Replay_GetServiceCapabilities()
{
    // The address is held in a local QByteArray so that the pointer from constData stays valid for
    // the whole call.
    const QByteArray address = replayAddress();
    _trp__GetServiceCapabilities request;
    _trp__GetServiceCapabilitiesResponse response;
    return call(address.constData(), &ReplayBindingProxy::GetServiceCapabilities, request, response, [&](bool ok) {
        if (ok)
            OnvifCall::keepCopy(replayCapabilities, response.Capabilities);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Replay_GetReplayUri(QString recordingToken, QString& uri)
{
    const QByteArray address = replayAddress();
    // Asks for an RTSP replay over unicast RTP; transport and setup are locals the request points
    // at.
    tt__Transport transport;
    transport.Protocol = tt__TransportProtocol__RTSP;
    tt__StreamSetup setup;
    setup.Stream = tt__StreamType__RTP_Unicast;
    setup.Transport = &transport;
    _trp__GetReplayUri request;
    request.StreamSetup = &setup;
    request.RecordingToken = recordingToken;
    _trp__GetReplayUriResponse response;
    return call(address.constData(), &ReplayBindingProxy::GetReplayUri, request, response, [&](bool ok) {
        if (ok)
            uri = response.Uri;
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Replay_GetReplayConfiguration()
{
    const QByteArray address = replayAddress();
    _trp__GetReplayConfiguration request;
    _trp__GetReplayConfigurationResponse response;
    return call(address.constData(), &ReplayBindingProxy::GetReplayConfiguration, request, response, [&](bool ok) {
        if (ok)
            OnvifCall::keepCopy(replayConfiguration, response.Configuration);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Replay_SetReplayConfiguration()
{
    // Changing the replay configuration is not offered; nothing is sent.
    return false;
}
