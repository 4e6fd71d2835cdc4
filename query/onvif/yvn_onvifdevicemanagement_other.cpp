// Events, PTZ, display and DeviceIO operations of the ONVIF client, and its
// test routines (discovery probe, user list, search sequence).

#include "yvn_onvifdevicemanagement.h"

#include <cstdio>
#include <cstring>

#include <QLoggingCategory>
#include <QUuid>

#include "core/logging.h"
#include "onvifcall_p.h"
#include "soapDeviceBindingProxy.h"
#include "soapDeviceIOBindingProxy.h"
#include "soapDisplayBindingProxy.h"
#include "soapEventBindingProxy.h"
#include "soapNotificationProducerBindingProxy.h"
#include "soapPTZBindingProxy.h"
#include "soapPausableSubscriptionManagerBindingProxy.h"
#include "soapPullPointSubscriptionBindingProxy.h"
#include "soapReplayBindingProxy.h"
#include "soapSearchBindingProxy.h"
#include "soapwsddProxy.h"
#include "wsaapi.h"

namespace {

// Appends heap copies of an answer's records to a caller's list.
template <class T>
void appendHeapCopies(std::vector<T*>& list, const std::vector<T*>& answer)
{
    // Null records are skipped; every other record is copied with OnvifCopy and appended, so
    // existing entries stay and the caller owns the new copies.
    for (const T* record : answer)
        if (record)
            list.push_back(OnvifCopy(record));
}

// "PT<minutes>M", the relative termination time of a subscription.
QString minutesDuration(int minutes)
{
    // For example 5 gives "PT5M" and 0 gives "PT0M".
    return QStringLiteral("PT%1M").arg(minutes);
}

// The WS-Addressing header that a subscription manager or pull point needs
// to route a request to its subscription: a message id, To and the action.
void addAddressing(soap* context, const char* to, const char* action)
{
    // A new UUID is made for each request, so no two messages share an id; the id reads
    // "urn:uuid:" followed by the UUID without braces.
    const QByteArray id = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    soap_wsa_request(context, id.constData(), to, action);
}

} // namespace

// ---- events -----------------------------------------------------------------

void YVN_OnvifDeviceManagement::Event_GetEventProperties()
{
    _tev__GetEventProperties request;
    _tev__GetEventPropertiesResponse response;
    // The method returns nothing and the answer is discarded, so a caller cannot tell whether the
    // request succeeded.
    call(xaddrEvents.get(), &EventBindingProxy::GetEventProperties, request, response);
}

bool YVN_OnvifDeviceManagement::Event_Subscribe(QString consumerAddress, int minutes)
{
    // The request keeps only a raw pointer to the consumer address, so the buffer must stay alive
    // until the call below has returned.
    std::unique_ptr<char[]> consumer = OnvifCall::buffer(xaddrSize);
    OnvifCall::store(consumer, xaddrSize, consumerAddress);
    // Kept in a local because the request holds a pointer to it rather than its own copy.
    QString termination = minutesDuration(minutes);
    _wsnt__Subscribe request;
    request.ConsumerReference.Address = consumer.get();
    request.InitialTerminationTime = &termination;
    _wsnt__SubscribeResponse response;
    return call(xaddrEvents.get(), &NotificationProducerBindingProxy::Subscribe, request, response, [&](bool ok) {
        // subscriptionAddress is replaced only when the subscription succeeded and the answer
        // named an address; otherwise it keeps the previous one, which the renew, pause and resume
        // calls then use.
        if (ok && response.SubscriptionReference.Address)
            subscriptionAddress =
                onConfiguredHost(QString::fromUtf8(response.SubscriptionReference.Address), "subscription");
        return ok;
    });
}

// A request to a subscription (manager or pull point), which routes it by
// the WS-Addressing header as well as by its address.
template <class Proxy, class Request, class Response>
bool YVN_OnvifDeviceManagement::subscriptionCall(const QByteArray& address,
                                                 int (Proxy::*operation)(Request*, Response&), Request& request,
                                                 Response& response, const char* action, qint64 waitMs)
{
    // A fresh proxy is built for every request and set up with the common call timeout plus the
    // given wait, so no state carries over between subscription requests.
    Proxy proxy;
    OnvifCall::setUp(proxy, address.constData(), callTimeoutMs, waitMs);
    return invoke(proxy, OnvifCall::operationName<Request>(), [&] {
        // The addressing header is written into the proxy's soap context inside the invoked
        // lambda, just before the operation, so the header is in place when that operation sends
        // its request.
        addAddressing(proxy.soap, address.constData(), action);
        return (proxy.*operation)(&request, response);
    });
}

bool YVN_OnvifDeviceManagement::Event_Renew(int minutes)
{
    _wsnt__Renew request;
    request.TerminationTime = minutesDuration(minutes);
    _wsnt__RenewResponse response;
    // The action string must name the same operation as the proxy method passed with it, since the
    // subscription routes the request by this header.
    return subscriptionCall(subscriptionManagerAddress(), &PausableSubscriptionManagerBindingProxy::Renew, request,
                            response, "http://docs.oasis-open.org/wsn/bw-2/PausableSubscriptionManager/RenewRequest");
}

bool YVN_OnvifDeviceManagement::Event_PauseSubscription()
{
    _wsnt__PauseSubscription request;
    _wsnt__PauseSubscriptionResponse response;
    return subscriptionCall(subscriptionManagerAddress(), &PausableSubscriptionManagerBindingProxy::PauseSubscription,
                            request, response,
                            "http://docs.oasis-open.org/wsn/bw-2/PausableSubscriptionManager/PauseSubscriptionRequest");
}

bool YVN_OnvifDeviceManagement::Event_ResumeSubscription()
{
    _wsnt__ResumeSubscription request;
    _wsnt__ResumeSubscriptionResponse response;
    return subscriptionCall(subscriptionManagerAddress(), &PausableSubscriptionManagerBindingProxy::ResumeSubscription,
                            request, response,
                            "http://docs.oasis-open.org/wsn/bw-2/PausableSubscriptionManager/ResumeSubscriptionRequest");
}

// Only seconds is used; the other three arguments are ignored.
bool YVN_OnvifDeviceManagement::Event_SubscribeToPullPoint(QString first, int second, QString third, int seconds)
{
    Q_UNUSED(first)
    Q_UNUSED(second)
    Q_UNUSED(third)
    QByteArray pullPoint;
    _tev__CreatePullPointSubscription subscribe;
    _tev__CreatePullPointSubscriptionResponse subscribed;
    // The call's own result is ignored: success is judged by whether a pull point address was
    // obtained, which covers both a failed call and an answer without an address.
    call(xaddrEvents.get(), &EventBindingProxy::CreatePullPointSubscription, subscribe, subscribed, [&](bool ok) {
        if (ok && subscribed.SubscriptionReference.Address)
            pullPoint = onConfiguredHost(QString::fromUtf8(subscribed.SubscriptionReference.Address), "pull point")
                            .toUtf8();
        return ok;
    });
    if (pullPoint.isEmpty())
        return false;
    // The pull point replaces any address an earlier Event_Subscribe stored.
    subscriptionAddress = QString::fromUtf8(pullPoint);

    // Negative seconds count as 0, and the product is formed in qint64 so large values cannot
    // overflow an int; e.g. 10 seconds gives 10000 ms, used both as the request's Timeout and as
    // the wait passed to subscriptionCall.
    const qint64 waitMs = qint64(qMax(0, seconds)) * 1000;
    _tev__PullMessages request;
    request.Timeout = waitMs;
    // At most 100 messages are requested per pull.
    request.MessageLimit = 100;
    _tev__PullMessagesResponse response;
    // The pulled messages are not kept; the result only reports whether the pull succeeded.
    return subscriptionCall(pullPoint, &PullPointSubscriptionBindingProxy::PullMessages, request, response,
                            "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest", waitMs);
}

// ---- PTZ --------------------------------------------------------------------

bool YVN_OnvifDeviceManagement::PTZ_GetConfigurations(std::vector<tt__PTZConfiguration*>& configurations)
{
    _tptz__GetConfigurations request;
    _tptz__GetConfigurationsResponse response;
    return call(xaddrPTZ.get(), &PTZBindingProxy::GetConfigurations, request, response, [&](bool ok) {
        if (ok)
            appendHeapCopies(configurations, response.PTZConfiguration);
        return ok;
    });
}

// Always returns false, so callers must not read success from it.
bool YVN_OnvifDeviceManagement::PTZ_GetConfigurationOptions()
{
    // Not offered: no request is made.
    return false;
}

// ---- display ----------------------------------------------------------------

bool YVN_OnvifDeviceManagement::Display_GetLayout(QString videoOutputToken, tt__Layout** layout)
{
    _tls__GetLayout request;
    request.VideoOutput = videoOutputToken;
    _tls__GetLayoutResponse response;
    return call(xaddrDisplay.get(), &DisplayBindingProxy::GetLayout, request, response, [&](bool ok) {
        // On success with a target, *layout is never null: it is a copy of the answer's layout or,
        // if the device sent none, a new empty Layout made without a soap context, which the
        // caller then owns.
        if (ok && layout)
            *layout = response.Layout ? OnvifCopy(response.Layout) : soap_new_tt__Layout(nullptr);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Display_GetPaneConfiguration(QString videoOutputToken,
                                                             tt__PaneConfiguration** configuration)
{
    _tls__GetPaneConfiguration request;
    request.VideoOutput = videoOutputToken;
    _tls__GetPaneConfigurationResponse response;
    return call(xaddrDisplay.get(), &DisplayBindingProxy::GetPaneConfiguration, request, response, [&](bool ok) {
        // A complete copy: the audio encoder configuration is there exactly
        // when the answer has one.
        if (ok && configuration)
            *configuration = response.PaneConfiguration ? OnvifCopy(response.PaneConfiguration)
                                                        : soap_new_tt__PaneConfiguration(nullptr);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Display_GetDisplayOptions(QString videoOutputToken, tt__LayoutOptions** layoutOptions,
                                                          tt__CodingCapabilities** codingCapabilities)
{
    _tls__GetDisplayOptions request;
    request.VideoOutput = videoOutputToken;
    _tls__GetDisplayOptionsResponse response;
    // On failure neither output pointer is written, so the caller's values stay as they were.
    if (!call(xaddrDisplay.get(), &DisplayBindingProxy::GetDisplayOptions, request, response))
        return false;
    if (layoutOptions)
        *layoutOptions = soap_new_tt__LayoutOptions(nullptr);
    if (codingCapabilities)
        *codingCapabilities = soap_new_tt__CodingCapabilities(nullptr);
    return true;
}

bool YVN_OnvifDeviceManagement::Display_GetPaneConfigurations(QString videoOutputToken,
                                                              std::vector<tt__PaneConfiguration*>& configurations)
{
    _tls__GetPaneConfigurations request;
    request.VideoOutput = videoOutputToken;
    _tls__GetPaneConfigurationsResponse response;
    return call(xaddrDisplay.get(), &DisplayBindingProxy::GetPaneConfigurations, request, response, [&](bool ok) {
        if (ok)
            appendHeapCopies(configurations, response.PaneConfiguration);
        return ok;
    });
}

// ---- DeviceIO -----------------------------------------------------------------

bool YVN_OnvifDeviceManagement::DeviceIO_GetVideoOutputConfiguration(QString videoOutputToken)
{
    _tmd__GetVideoOutputConfiguration request;
    request.VideoOutputToken = videoOutputToken;
    _tmd__GetVideoOutputConfigurationResponse response;
    // The configuration in the answer is discarded; only the call's success is returned.
    return call(xaddrDeviceIO.get(), &DeviceIOBindingProxy::GetVideoOutputConfiguration, request, response);
}

bool YVN_OnvifDeviceManagement::DeviceIO_GetVideoOutputs()
{
    _tmd__GetVideoOutputs request;
    _tmd__GetVideoOutputsResponse response;
    // An answer listing no video outputs counts as failure.
    return call(xaddrDeviceIO.get(), &DeviceIOBindingProxy::GetVideoOutputs, request, response,
                [&](bool ok) { return ok && !response.VideoOutputs.empty(); });
}

bool YVN_OnvifDeviceManagement::DeviceIO_GetVideoSources()
{
    _tmd__GetVideoSources request;
    _tmd__GetVideoSourcesResponse response;
    return call(xaddrDeviceIO.get(), &DeviceIOBindingProxy::GetVideoSources, request, response, [&](bool ok) {
        // The answer is stored before the success check, so even a failed call replaces
        // deviceIOVideoSourcesResponse.
        deviceIOVideoSourcesResponse.reset(OnvifCopy(&response));
        return ok;
    });
}

// ---- test routines --------------------------------------------------------------

namespace {

// The engine's namespace table with WS-Addressing written in the 2004/08
// form that WS-Discovery 2005/04 (the ONVIF discovery) speaks; the engine
// still accepts both forms in the answers.
const Namespace* discoveryNamespaces()
{
    // Built once, on the first call, by copying the engine's global table up to its entry with a
    // null id; only the wsa5 entry is changed, with ns written out and in as the form also
    // accepted in answers.
    static std::vector<Namespace> table = [] {
        std::vector<Namespace> copy;
        for (const Namespace* entry = namespaces; entry->id; ++entry) {
            Namespace item = *entry;
            if (strcmp(item.id, "wsa5") == 0) {
                item.ns = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
                item.in = "http://www.w3.org/2005/08/addressing";
            }
            copy.push_back(item);
        }
        // The engine walks the table until an entry with a null id, so the copy needs this closing
        // entry.
        copy.push_back(Namespace{nullptr, nullptr, nullptr, nullptr});
        return copy;
    }();
    // The pointer stays valid for the program's life because the vector is static and never
    // changed after it is built.
    return table.data();
}

} // namespace

void YVN_OnvifDeviceManagement::Probe()
{
    Probe(DiscoveryDestination, stdout);
}

void YVN_OnvifDeviceManagement::Probe(const char* destination, FILE* out)
{
    // A null or empty destination returns at once, without printing anything.
    if (!destination || !*destination)
        return;
    wsddProxy proxy;
    soap_set_namespaces(proxy.soap, discoveryNamespaces());
    // All four engine timeouts are 5 seconds; the receive timeout is what ends the match loop
    // below once no more replies arrive.
    proxy.soap->connect_timeout = 5;
    proxy.soap->send_timeout = 5;
    proxy.soap->recv_timeout = 5;
    proxy.soap->transfer_timeout = 5;

    // The message id is printed before sending, so the output shows which probe the matches
    // answer.
    const QByteArray messageId = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    fprintf(out, "tmpuuid: %s\n", messageId.constData());
    soap_wsa_request(proxy.soap, messageId.constData(), "urn:schemas-xmlsoap-org:ws:2005:04:discovery",
                     "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");

    wsdd__ScopesType scopes;
    // Held in a writable array because the probe's Types field takes a non-const char pointer.
    char types[] = "tdn:NetworkVideoTransmitter";
    wsdd__ProbeType probe;
    probe.Types = types;
    probe.Scopes = &scopes;
    fprintf(out, "Sending probe\n");
    // If sending fails, the output is flushed and no matches are awaited.
    if (proxy.send_Probe(destination, nullptr, &probe) != SOAP_OK) {
        fflush(out);
        return;
    }
    fprintf(out, "waiting for matches\n");
    // Replies are read until a receive fails, for example when the 5-second receive timeout passes
    // after the last reply.
    for (;;) {
        __wsdd__ProbeMatches matches;
        if (proxy.recv_ProbeMatches(matches) != SOAP_OK)
            break;
        fprintf(out, "waiting for matches\n");
        const wsdd__ProbeMatchesType* list = matches.wsdd__ProbeMatches;
        // Only the first match of each reply is printed, and only when the reply has a non-empty,
        // non-null match array.
        if (list && list->__sizeProbeMatch > 0 && list->ProbeMatch) {
            const wsdd__ProbeMatchType& match = list->ProbeMatch[0];
            // Null strings in a match are printed as empty text.
            fprintf(out, "Service Addr: %s\n", match.XAddrs ? match.XAddrs : "");
            fprintf(out, "Type: %s\n", match.Types ? match.Types : "");
            fprintf(out, "Metadata Ver: %u\n", match.MetadataVersion);
            fprintf(out, "Scopes Addr: %s\n", match.Scopes && match.Scopes->__item ? match.Scopes->__item : "");
        }
    }
    fflush(out);
}

void YVN_OnvifDeviceManagement::getUsers(QString address, QString user, QString password)
{
    Q_UNUSED(user)
    Q_UNUSED(password)
    qCDebug(lcQuery) << "device manager service test: getUses";
    // user and password are ignored; the request goes to the given address with the proxy's
    // default settings plus the common timeout.
    const QByteArray endpoint = address.toUtf8();
    _tds__GetUsers request;
    _tds__GetUsersResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, endpoint.constData(), callTimeoutMs);
    // If the request fails nothing more is logged.
    if (!send(proxy, "GetUsers", [&] { return proxy.GetUsers(&request, response); }))
        return;
    qCDebug(lcQuery) << "Number of users:" << response.User.size();
    for (const tt__User* entry : response.User) {
        if (!entry)
            continue;
        qCDebug(lcQuery) << "User:" << entry->Username;
        // A password is a secret: only whether the device sent one is shown.
        if (entry->Password)
            qCDebug(lcQuery) << "Password: ***";
    }
}

bool YVN_OnvifDeviceManagement::Search_FindTest()
{
    const char* search = xaddrSearch.get();
    _tse__GetServiceCapabilities capabilitiesRequest;
    _tse__GetServiceCapabilitiesResponse capabilitiesAnswer;
    // The capabilities are only logged; whether this call fails does not affect the later steps.
    call(search, &SearchBindingProxy::GetServiceCapabilities, capabilitiesRequest, capabilitiesAnswer, [&](bool ok) {
        if (ok && capabilitiesAnswer.Capabilities) {
            // A missing flag prints as "false", the same as a flag set to false.
            auto flag = [](const bool* value) { return value && *value ? "true" : "false"; };
            qCDebug(lcQuery).noquote() << "Capabilities: \n"
                                       << "Metadata? " << flag(capabilitiesAnswer.Capabilities->MetadataSearch)
                                       << "General start events? "
                                       << flag(capabilitiesAnswer.Capabilities->GeneralStartEvents) << "\n";
        }
        return ok;
    });
    tt__RecordingSummary summary;
    if (Search_GetRecordingSummary(summary))
        qCDebug(lcQuery).noquote() << "Number of recordings: " << summary.NumberRecordings
                                   << "Date range from: " << summary.DataFrom.toString(Qt::TextDate) << " to "
                                   << summary.DataUntil.toString(Qt::TextDate) << "\n\n";
    // The summary is cleared whether or not it was filled.
    OnvifClear(summary);

    QString searchToken;
    tt__SearchScope scope;
    // At most two recordings are asked for, and the search covers an empty scope.
    int maxMatches = 2;
    _tse__FindRecordings findRequest;
    findRequest.Scope = &scope;
    findRequest.MaxMatches = &maxMatches;
    findRequest.KeepAliveTime = 12000;
    _tse__FindRecordingsResponse findAnswer;
    if (!call(search, &SearchBindingProxy::FindRecordings, findRequest, findAnswer, [&](bool ok) {
            // The token is taken even on failure, but the method then returns false before using
            // it.
            searchToken = findAnswer.SearchToken;
            return ok;
        }))
        return false;

    QString recordingToken;
    // The same value is sent as the request's WaitTime and passed to call as its wait.
    LONG64 wait = 12000;
    _tse__GetRecordingSearchResults resultsRequest;
    resultsRequest.SearchToken = searchToken;
    resultsRequest.WaitTime = &wait;
    _tse__GetRecordingSearchResultsResponse resultsAnswer;
    auto takeIn = [&](bool ok) {
        if (ok && resultsAnswer.ResultList) {
            // Each non-null recording is logged, and recordingToken ends as the last one's token;
            // with no results it stays empty and the replay URI is requested with an empty token.
            for (const tt__RecordingInformation* recording : resultsAnswer.ResultList->RecordingInformation) {
                if (!recording)
                    continue;
                qCDebug(lcQuery).noquote() << "Recording token: " << recording->RecordingToken << "\n\n";
                recordingToken = recording->RecordingToken;
            }
        }
        return ok;
    };
    if (!call(search, &SearchBindingProxy::GetRecordingSearchResults, resultsRequest, resultsAnswer, takeIn, wait))
        return false;

    QString uri;
    if (!Replay_GetReplayUri(recordingToken, uri))
        return false;
    // The URI is logged through YVN::MaskUrlCredentials rather than as the device returned it.
    qCDebug(lcQuery).noquote() << "Playback URI: " << YVN::MaskUrlCredentials(uri) << "\n";
    return true;
}
