// Frame of the ONVIF client: construction, login, authentication, service
// addresses, the service list and the clock queries.

#include "yvn_onvifdevicemanagement.h"

#include <cstring>

#include "onvifcall_p.h"
#include "soapDeviceBindingProxy.h"

namespace OnvifCall {

void fillCalendar(tm& calendar, const tt__DateTime& dateTime)
{
    if (dateTime.Date) {
        calendar.tm_year = dateTime.Date->Year - 1900;
        calendar.tm_mon = dateTime.Date->Month - 1;
        calendar.tm_mday = dateTime.Date->Day;
    }
    if (dateTime.Time) {
        calendar.tm_hour = dateTime.Time->Hour;
        calendar.tm_min = dateTime.Time->Minute;
        calendar.tm_sec = dateTime.Time->Second;
    }
}

namespace {

// gSOAP takes positive time-outs as seconds and negative ones as microseconds.
int engineTimeout(qint64 ms)
{
    if (ms % 1000 == 0)
        return int(qMin<qint64>(ms / 1000, 24 * 3600));
    return -int(qMin<qint64>(ms, 2000000) * 1000);
}

} // namespace

void applyTimeouts(soap* context, int timeoutMs, qint64 waitMs)
{
    const qint64 call = qMax(1, timeoutMs);
    const qint64 wait = qMax<qint64>(0, waitMs);
    context->connect_timeout = engineTimeout(call);
    context->send_timeout = engineTimeout(call);
    // The device may hold the answer back for the wait it was asked for.
    context->recv_timeout = engineTimeout(call + wait);
    // A whole message, sent or received, within twice the call's time-out.
    context->transfer_timeout = engineTimeout(2 * call + wait);
    context->recv_maxlength = MaxAnswerBytes;
}

} // namespace OnvifCall

namespace {

// Frees the strings of a digest record (heap copies made by http_da_save)
// without touching any engine context.
void clearDigestState(http_da_info& state)
{
    for (char** text : {&state.authrealm, &state.userid, &state.passwd, &state.nonce, &state.opaque, &state.qop,
                        &state.alg}) {
        free(*text);
        *text = nullptr;
    }
}

} // namespace

YVN_OnvifDeviceManagement::YVN_OnvifDeviceManagement()
    : recordingsResponse(soap_new__trc__GetRecordingsResponse(nullptr))
    , userBuffer(OnvifCall::buffer(userSize))
    , passwordBuffer(OnvifCall::buffer(passwordSize))
    , xaddrAnalytics(OnvifCall::buffer(xaddrSize))
    , xaddrDevice(OnvifCall::buffer(xaddrSize))
    , xaddrEvents(OnvifCall::buffer(xaddrSize))
    , xaddrImaging(OnvifCall::buffer(xaddrSize))
    , xaddrMedia(OnvifCall::buffer(xaddrSize))
    , xaddrDeviceIO(OnvifCall::buffer(xaddrSize))
    , xaddrDisplay(OnvifCall::buffer(xaddrSize))
    , xaddrPTZ(OnvifCall::buffer(xaddrSize))
    , xaddrRecording(OnvifCall::buffer(xaddrSize))
    , xaddrReplay(OnvifCall::buffer(xaddrSize))
    , xaddrSearch(OnvifCall::buffer(xaddrSize))
    , digestState(new http_da_info())
{
    memset(&utcDateTime, 0, sizeof utcDateTime);
    memset(&localDateTime, 0, sizeof localDateTime);
}

YVN_OnvifDeviceManagement::~YVN_OnvifDeviceManagement()
{
    // Kept records and lists release themselves; the digest record holds
    // heap strings only between a challenge and the end of its call.
    clearDigestState(*digestState);
    // The password stays in memory no longer than the client.
    memset(passwordBuffer.get(), 0, size_t(passwordSize));
}

void YVN_OnvifDeviceManagement::SetLogin(QString user, QString password, OnvifAuthenticationType type)
{
    OnvifCall::store(userBuffer, userSize, user);
    OnvifCall::store(passwordBuffer, passwordSize, password);
    authType = type;
}

void YVN_OnvifDeviceManagement::SetDefaultAddress_DeviceServices(QString address)
{
    OnvifCall::store(xaddrDevice, xaddrSize, address);
}

bool YVN_OnvifDeviceManagement::AddAuthentication(soap* context)
{
    switch (authType) {
    case OnvifAuthenticationWsseText:
        return AddAuthentication_TokenText_WSSE(context, userBuffer.get(), passwordBuffer.get());
    case OnvifAuthenticationWsseDigest:
        return AddAuthentication_TokenDigest_WSSE(context, userBuffer.get(), passwordBuffer.get());
    case OnvifAuthenticationHttpDigest:
        // The gSOAP idiom: the first request goes out without credentials;
        // when the device answers 401, the plugin has parsed its challenge,
        // which is saved here with the login for the repeated request.
        if (!soap_lookup_plugin(context, http_da_id))
            soap_register_plugin(context, http_da);
        if (context->error != 401 || !context->authrealm)
            return false;
        // Not http_da_release(): that would also drop the challenge the
        // plugin has just parsed.
        clearDigestState(*digestState);
        http_da_save(context, digestState.get(), context->authrealm, userBuffer.get(), passwordBuffer.get());
        return true;
    default:
        return true;
    }
}

void YVN_OnvifDeviceManagement::DeleteAuthentication(soap* context)
{
    switch (authType) {
    case OnvifAuthenticationWsseText:
    case OnvifAuthenticationWsseDigest:
        soap_wsse_delete_Security(context);
        break;
    case OnvifAuthenticationHttpDigest:
        if (soap_lookup_plugin(context, http_da_id))
            http_da_release(context, digestState.get());
        break;
    default:
        break;
    }
}

QString YVN_OnvifDeviceManagement::XAddrFromId(QString id)
{
    const OnvifServiceEntry* entry = ServiceNamespaceFromId(id);
    return entry ? entry->xaddr : QString();
}

OnvifServiceEntry* YVN_OnvifDeviceManagement::ServiceNamespaceFromId(QString id)
{
    for (const auto& entry : services)
        if (entry && entry->prefix == id)
            return entry.get();
    return nullptr;
}

QString YVN_OnvifDeviceManagement::ServiceIdFromNamespace(QString serviceNamespace)
{
    for (const Namespace* entry = namespaces; entry->id; ++entry) {
        if (entry->ns && QString::fromUtf8(entry->ns) == serviceNamespace)
            return QString::fromUtf8(entry->id);
    }
    return QString();
}

QByteArray YVN_OnvifDeviceManagement::media2Address()
{
    const QString listed = XAddrFromId(ServiceIdFromNamespace(QStringLiteral("http://www.onvif.org/ver20/media/wsdl")));
    return listed.isEmpty() ? QByteArray(xaddrMedia.get()) : listed.toUtf8();
}

QByteArray YVN_OnvifDeviceManagement::replayAddress()
{
    if (xaddrReplay[0])
        return QByteArray(xaddrReplay.get());
    const QString listed = XAddrFromId(ServiceIdFromNamespace(QStringLiteral("http://www.onvif.org/ver10/replay/wsdl")));
    return listed.isEmpty() ? QByteArray(xaddrDevice.get()) : listed.toUtf8();
}

QByteArray YVN_OnvifDeviceManagement::subscriptionManagerAddress()
{
    return subscriptionAddress.isEmpty() ? QByteArray(xaddrEvents.get()) : subscriptionAddress.toUtf8();
}

bool YVN_OnvifDeviceManagement::GetDeviceCapabilities()
{
    _tds__GetCapabilities request;
    _tds__GetCapabilitiesResponse response;
    return call(xaddrDevice.get(), &DeviceBindingProxy::GetCapabilities, request, response, [&](bool ok) {
        if (ok && response.Capabilities)
            takeCapabilities(*response.Capabilities);
        return ok;
    });
}

void YVN_OnvifDeviceManagement::takeCapabilities(const tt__Capabilities& answer)
{
    capabilities.reset(OnvifCopy(&answer));
    // An address the answer has replaces the buffer's; an absent one leaves it.
    auto take = [this](std::unique_ptr<char[]>& buffer, const auto* service) {
        if (service)
            OnvifCall::store(buffer, xaddrSize, service->XAddr);
    };
    take(xaddrAnalytics, answer.Analytics);
    take(xaddrDevice, answer.Device);
    take(xaddrEvents, answer.Events);
    take(xaddrImaging, answer.Imaging);
    take(xaddrMedia, answer.Media);
    take(xaddrPTZ, answer.PTZ);
    if (const tt__CapabilitiesExtension* extension = answer.Extension) {
        take(xaddrDeviceIO, extension->DeviceIO);
        take(xaddrDisplay, extension->Display);
        take(xaddrRecording, extension->Recording);
        take(xaddrSearch, extension->Search);
        take(xaddrReplay, extension->Replay);
    }
}

bool YVN_OnvifDeviceManagement::GetDateAndTime()
{
    _tds__GetSystemDateAndTime request;
    _tds__GetSystemDateAndTimeResponse response;
    DeviceBindingProxy proxy;
    // Unauthenticated and short: the clock is how a device is recognised as
    // speaking ONVIF at all.
    OnvifCall::setUp(proxy, xaddrDevice.get(), 3000);
    if (!OnvifCall::hasAddress(proxy) || proxy.GetSystemDateAndTime(&request, response) != SOAP_OK)
        return false;
    if (const tt__SystemDateTime* answer = response.SystemDateAndTime) {
        if (answer->UTCDateTime)
            OnvifCall::fillCalendar(utcDateTime, *answer->UTCDateTime);
        if (answer->LocalDateTime)
            OnvifCall::fillCalendar(localDateTime, *answer->LocalDateTime);
        if (answer->TimeZone)
            timeZone = answer->TimeZone->TZ;
    }
    return true;
}

bool YVN_OnvifDeviceManagement::getDateAndTime(QString address, QString user, QString password, tm& utc, tm& local)
{
    // The login is not sent: the clock is public on every ONVIF device.
    Q_UNUSED(user)
    Q_UNUSED(password)
    std::unique_ptr<char[]> endpoint = OnvifCall::buffer(xaddrSize);
    OnvifCall::store(endpoint, xaddrSize, address);
    _tds__GetSystemDateAndTime request;
    _tds__GetSystemDateAndTimeResponse response;
    DeviceBindingProxy proxy;
    if (soap_register_plugin(proxy.soap, http_da) != SOAP_OK)
        return false;
    OnvifCall::setUp(proxy, endpoint.get(), callTimeoutMs);
    if (!OnvifCall::hasAddress(proxy) || proxy.GetSystemDateAndTime(&request, response) != SOAP_OK)
        return false;
    if (const tt__SystemDateTime* answer = response.SystemDateAndTime) {
        if (answer->UTCDateTime)
            OnvifCall::fillCalendar(utc, *answer->UTCDateTime);
        if (answer->LocalDateTime)
            OnvifCall::fillCalendar(local, *answer->LocalDateTime);
    }
    return true;
}
