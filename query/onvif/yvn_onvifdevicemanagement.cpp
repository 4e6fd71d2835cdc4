// Frame of the ONVIF client: construction, login, authentication, service
// addresses, the service list and the clock queries.

#include "yvn_onvifdevicemanagement.h"

#include <cstring>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include "core/logging.h"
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

QByteArray operationNameOf(const char* typeName)
{
    // An Itanium-mangled name of a global struct is its length and its name.
    const QByteArray name(typeName);
    const int prefixEnd = name.lastIndexOf("__");
    return prefixEnd < 0 ? name : name.mid(prefixEnd + 2);
}

} // namespace OnvifCall

namespace {

// How much of a device's text a failure keeps.
constexpr int MaxReasonChars = 256;
// A fault's code chain is read this deep at most (a device may nest without end).
constexpr int MaxSubcodes = 8;
// Other hosts whose addresses are rewritten that are named in the log.
constexpr int MaxLoggedHosts = 8;

// A device's (or the engine's) text for the log: white space runs as one
// space, addresses masked, at most `limit` characters.
QString clip(const char* text, int limit = MaxReasonChars)
{
    if (!text)
        return QString();
    // Masked before it is cut, so that a cut cannot leave half a login.
    const QString whole = QString::fromUtf8(text, int(qstrnlen(text, 4096))).simplified();
    return YVN::MaskUrlCredentials(whole).left(limit);
}

// A fault code as ONVIF writes it: the engine writes a code of a namespace
// it has no prefix for as "\"namespace\":name", and the ONVIF error codes
// ("ter:NotAuthorized") are of such a namespace.
QString readableCode(const char* value)
{
    QString code = clip(value, 160);
    static const QString onvifErrors = QStringLiteral("\"http://www.onvif.org/ver10/error\":");
    if (code.startsWith(onvifErrors))
        code = QStringLiteral("ter:") + code.mid(onvifErrors.size());
    return code.left(64);
}

bool refusesLogin(const QString& code)
{
    const QString local = code.section(QLatin1Char(':'), -1);
    return local.compare(QLatin1String("NotAuthorized"), Qt::CaseInsensitive) == 0
           || local.compare(QLatin1String("FailedAuthentication"), Qt::CaseInsensitive) == 0;
}

// The receive time-out of a context in milliseconds; 0 when it has none.
qint64 receiveTimeoutMs(const soap& context)
{
    const int value = context.recv_timeout;
    return value > 0 ? qint64(value) * 1000 : qint64(-value) / 1000;
}

// What the engine knows about a failed request.
void describe(soap& context, int status, qint64 elapsedMs, OnvifError& error)
{
    if (context.status >= 100 && context.status < 600)
        error.httpStatus = context.status;
    if (status >= 100 && status < 600)
        error.httpStatus = status;

    // The engine's account of a failure that is no fault of the device's
    // (for a device's fault it keeps the device's texts).
    if (status != SOAP_FAULT)
        soap_set_fault(&context);
    QStringList codes;
    if (const SOAP_ENV__Fault* fault = context.fault) {
        if (fault->SOAP_ENV__Code) {
            const SOAP_ENV__Code* code = fault->SOAP_ENV__Code;
            for (int depth = 0; code && depth < MaxSubcodes; ++depth, code = code->SOAP_ENV__Subcode) {
                if (code->SOAP_ENV__Value)
                    codes.append(readableCode(code->SOAP_ENV__Value));
            }
        } else if (fault->faultcode) {
            codes.append(readableCode(fault->faultcode));
        }
    }
    const QString engineText = clip(soap_fault_string(&context));
    const QString detail = clip(soap_fault_detail(&context));

    if (status == SOAP_FAULT) {
        error.kind = OnvifError::Kind::Fault;
        error.faultCode = codes.join(QLatin1Char(' '));
        error.reason = engineText;
    } else if (status >= 300 && status < 600) {
        // The engine says "Error 401: HTTP 401 Unauthorized": the phrase is what it adds.
        error.kind = OnvifError::Kind::Http;
        static const QRegularExpression phrase(QStringLiteral("HTTP \\d+ (.+)$"));
        error.reason = phrase.match(engineText).captured(1);
    } else if (status >= 100 && status < 300) {
        error.kind = OnvifError::Kind::Unreadable;
        // The engine gives the HTTP status when the answer's body is not
        // the SOAP message asked for (none, cut short, or something else).
        error.reason = QStringLiteral("no readable SOAP answer in the reply");
    } else if (status == SOAP_EOF && context.errnum == 0) {
        // The engine reports a time-out and a connection closed by the
        // device alike, as an end of input without an errno.
        const qint64 limit = receiveTimeoutMs(context);
        const bool timedOut = limit > 0 && elapsedMs >= limit * 9 / 10;
        error.kind = timedOut ? OnvifError::Kind::TimedOut : OnvifError::Kind::Connection;
        error.reason = timedOut ? QStringLiteral("no whole answer within %1 ms").arg(limit)
                                : QStringLiteral("the device closed the connection before a whole answer came");
    } else if (soap_tcp_error_check(status) || soap_ssl_error_check(status) || soap_udp_error_check(status)) {
        error.kind = OnvifError::Kind::Connection;
        error.reason = detail.isEmpty() ? engineText : engineText + QStringLiteral(": ") + detail;
    } else {
        error.kind = OnvifError::Kind::Unreadable;
        error.reason = detail.isEmpty() ? engineText : engineText + QStringLiteral(": ") + detail;
    }
    // A status is that of an answer: without a whole one, the engine's field
    // may still hold a status of an earlier attempt.
    if (error.kind == OnvifError::Kind::TimedOut || error.kind == OnvifError::Kind::Connection)
        error.httpStatus = 0;
    error.reason = error.reason.left(MaxReasonChars);
    error.loginRefused = error.httpStatus == 401;
    for (const QString& code : qAsConst(codes))
        error.loginRefused = error.loginRefused || (error.kind == OnvifError::Kind::Fault && refusesLogin(code));
}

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

QString OnvifError::text() const
{
    const QString http = httpStatus ? QStringLiteral(" (HTTP %1)").arg(httpStatus) : QString();
    const QString because = reason.isEmpty() ? QString() : QStringLiteral(": ") + reason;
    switch (kind) {
    case Kind::None: return QString();
    case Kind::NoAddress: return QStringLiteral("not sent: the service has no address");
    case Kind::Connection: return QStringLiteral("no connection") + because;
    case Kind::TimedOut: return QStringLiteral("no answer in time") + because;
    case Kind::Http: return QStringLiteral("HTTP %1").arg(httpStatus) + because;
    case Kind::Fault: return QStringLiteral("SOAP fault ") + faultCode + http + because;
    case Kind::Unreadable: return QStringLiteral("unreadable answer") + http + because;
    }
    return QString();
}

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
    configuredAddress = QString::fromUtf8(xaddrDevice.get());
}

bool YVN_OnvifDeviceManagement::noteOutcome(soap& context, int status, const char* operation, const char* address,
                                            qint64 elapsedMs)
{
    if (status == SOAP_OK) {
        lastError = OnvifError();
        return true;
    }
    OnvifError error;
    error.operation = QString::fromLatin1(operation);
    error.address = YVN::MaskUrlCredentials(QString::fromUtf8(address ? address : ""));
    describe(context, status, elapsedMs, error);
    lastError = error;
    qCWarning(lcQuery).noquote() << "ONVIF" << error.operation << "at" << error.address << "failed:" << error.text();
    return false;
}

bool YVN_OnvifDeviceManagement::noteNoAddress(const char* operation)
{
    lastError = OnvifError();
    lastError.kind = OnvifError::Kind::NoAddress;
    lastError.operation = QString::fromLatin1(operation);
    qCWarning(lcQuery).noquote() << "ONVIF" << lastError.operation << "failed:" << lastError.text();
    return false;
}

QString YVN_OnvifDeviceManagement::onConfiguredHost(const QString& reported, const char* what)
{
    // The device address as configured (or as its buffer holds it, where a
    // caller filled that in directly).
    const QUrl configured(configuredAddress.isEmpty() ? QString::fromUtf8(xaddrDevice.get()) : configuredAddress);
    if (reported.isEmpty() || !configured.isValid() || configured.host().isEmpty())
        return reported;
    QString text = reported.trimmed();
    // gSOAP takes the host of an address without a scheme as well.
    if (!text.contains(QLatin1String("://")) && !text.startsWith(QLatin1Char('/')))
        text.prepend(QLatin1String("http://"));
    QUrl url(text);
    if (url.isValid() && url.host().compare(configured.host(), Qt::CaseInsensitive) == 0) {
        // In the form read here, without a user part: the engine parses
        // addresses its own way, and must see the host compared here.
        url.setUserInfo(QString());
        return url.toString(QUrl::FullyEncoded);
    }

    QString used;
    if (url.isValid()) {
        QUrl fixed;
        fixed.setScheme(configured.scheme());
        fixed.setHost(configured.host());
        fixed.setPort(configured.port());
        fixed.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        if (url.hasQuery())
            fixed.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
        used = fixed.toString(QUrl::FullyEncoded);
    }
    // Each other host once, and only the first few: a device may name
    // thousands.
    const QString host = url.isValid() ? url.host() : text.left(64);
    if (rewrittenHosts.size() < MaxLoggedHosts && !rewrittenHosts.contains(host)) {
        rewrittenHosts.insert(host);
        qCWarning(lcQuery).noquote() << "ONVIF: the device at" << configured.authority()
                                     << "reports its" << what << "address on another host:"
                                     << YVN::MaskUrlCredentials(reported.left(xaddrSize)) << "- used as"
                                     << (used.isEmpty() ? QStringLiteral("nothing (unreadable)") : used)
                                     << "(the login goes to the configured host only; further addresses on"
                                     << (host.isEmpty() ? QStringLiteral("no host") : host) << "are changed alike)";
    }
    return used;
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
    // An address the answer has replaces the buffer's, on the configured
    // host; an absent one leaves it. The kept copy stays as answered.
    auto take = [this](std::unique_ptr<char[]>& buffer, const auto* service, const char* what) {
        if (service)
            OnvifCall::store(buffer, xaddrSize, onConfiguredHost(service->XAddr, what));
    };
    take(xaddrAnalytics, answer.Analytics, "Analytics");
    take(xaddrDevice, answer.Device, "Device");
    take(xaddrEvents, answer.Events, "Events");
    take(xaddrImaging, answer.Imaging, "Imaging");
    take(xaddrMedia, answer.Media, "Media");
    take(xaddrPTZ, answer.PTZ, "PTZ");
    if (const tt__CapabilitiesExtension* extension = answer.Extension) {
        take(xaddrDeviceIO, extension->DeviceIO, "DeviceIO");
        take(xaddrDisplay, extension->Display, "Display");
        take(xaddrRecording, extension->Recording, "Recording");
        take(xaddrSearch, extension->Search, "Search");
        take(xaddrReplay, extension->Replay, "Replay");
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
    if (!send(proxy, "GetSystemDateAndTime", [&] { return proxy.GetSystemDateAndTime(&request, response); }))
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
        return noteOutcome(*proxy.soap, proxy.soap->error, "GetSystemDateAndTime", endpoint.get(), 0);
    OnvifCall::setUp(proxy, endpoint.get(), callTimeoutMs);
    if (!send(proxy, "GetSystemDateAndTime", [&] { return proxy.GetSystemDateAndTime(&request, response); }))
        return false;
    if (const tt__SystemDateTime* answer = response.SystemDateAndTime) {
        if (answer->UTCDateTime)
            OnvifCall::fillCalendar(utc, *answer->UTCDateTime);
        if (answer->LocalDateTime)
            OnvifCall::fillCalendar(local, *answer->LocalDateTime);
    }
    return true;
}
