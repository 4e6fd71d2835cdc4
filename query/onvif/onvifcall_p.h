#pragma once

// Inside the ONVIF client only: the generated engine declarations, the
// plugins, and the one way every operation talks to a device.

#include <typeinfo>

#include <QElapsedTimer>

#include "soapH.h"

#include "httpda.h"
#include "wsseapi.h"

#include "yvn_onvifdevicemanagement.h"

namespace OnvifCall {

// Copies text into a buffer of the given size the way the client stores
// every address and login (UTF-8, cut to size - 1 bytes, terminated).
inline void store(std::unique_ptr<char[]>& buffer, int size, const QString& text)
{
    CopyStdStringToCharArray(buffer.get(), size, text);
}

// A heap text buffer of `size` zero bytes.
inline std::unique_ptr<char[]> buffer(int size)
{
    return std::unique_ptr<char[]>(new char[size]());
}

// Appends heap copies of the records of an answer to an owned list.
template <class T>
void appendCopies(OnvifList<T>& list, const std::vector<T*>& answer)
{
    for (const T* record : answer)
        if (record)
            list.emplace_back(OnvifCopy(record));
}

// Appends to a caller's list one new heap record per answered record, filled
// by copy(to, from) (the search results' copy functions).
template <class T, class Copy>
void appendFilled(std::vector<T*>& list, const std::vector<T*>& answer, Copy copy)
{
    for (T* record : answer) {
        if (!record)
            continue;
        T* filled = new T();
        copy(filled, record);
        list.push_back(filled);
    }
}

// Replaces an owned record with a heap copy of the answer's (kept as it is
// when the answer has none).
template <class T>
void keepCopy(OnvifPtr<T>& kept, const T* answer)
{
    if (answer)
        kept.reset(OnvifCopy(answer));
}

// The largest answer a call reads, as the HTTP layer's cap: a device that
// keeps sending is cut off there instead of filling memory until the
// transfer time-out.
constexpr ULONG64 MaxAnswerBytes = 16 * 1024 * 1024;

// Connect, send, receive and transfer time-outs of a context: timeoutMs for
// each step, and waitMs more for the answer of a request that asks the
// device to wait that long before it answers; answers bounded by
// MaxAnswerBytes.
void applyTimeouts(soap* context, int timeoutMs, qint64 waitMs = 0);

// A proxy's address and time-outs for the next call. The endpoint text must
// outlive the call.
template <class Proxy>
void setUp(Proxy& proxy, const char* endpoint, int timeoutMs, qint64 waitMs = 0)
{
    proxy.soap_endpoint = endpoint;
    applyTimeouts(proxy.soap, timeoutMs, waitMs);
}

// Whether a proxy has an address to send to.
template <class Proxy>
bool hasAddress(const Proxy& proxy)
{
    return proxy.soap_endpoint && *proxy.soap_endpoint;
}

// The six calendar fields of an ONVIF date-time.
void fillCalendar(tm& calendar, const tt__DateTime& dateTime);

// The operation that a request record names: its type's name after the
// prefix ("_tds__GetDeviceInformation" -> "GetDeviceInformation").
QByteArray operationNameOf(const char* typeName);

template <class Request>
const char* operationName()
{
    static const QByteArray name = operationNameOf(typeid(Request).name());
    return name.constData();
}

} // namespace OnvifCall

// One request with its authentication: adds it, calls, and in HTTP digest
// mode answers a 401 challenge once by calling again with the login primed
// from that challenge; then keeps the outcome (LastError) and removes the
// authentication again. The call is a callable that sends the request
// through the proxy and returns the engine status. A proxy without an
// address fails at once: gSOAP would otherwise write the request to standard
// output and wait for an answer on standard input.
template <class Proxy, class Call>
bool YVN_OnvifDeviceManagement::invoke(Proxy& proxy, const char* operation, Call call)
{
    if (!OnvifCall::hasAddress(proxy))
        return noteNoAddress(operation);
    soap* context = proxy.soap;
    AddAuthentication(context);
    QElapsedTimer timer;
    timer.start();
    int status = call();
    if (status != SOAP_OK && authType == OnvifAuthenticationHttpDigest && context->error == 401
        && AddAuthentication(context)) {
        timer.restart();
        status = call();
    }
    const bool ok = noteOutcome(*context, status, operation, proxy.soap_endpoint, timer.elapsed());
    DeleteAuthentication(context);
    return ok;
}

// One request without a login (the clock, the test routines), its outcome
// kept as by invoke.
template <class Proxy, class Call>
bool YVN_OnvifDeviceManagement::send(Proxy& proxy, const char* operation, Call call)
{
    if (!OnvifCall::hasAddress(proxy))
        return noteNoAddress(operation);
    QElapsedTimer timer;
    timer.start();
    const int status = call();
    return noteOutcome(*proxy.soap, status, operation, proxy.soap_endpoint, timer.elapsed());
}

// One operation on a proxy of its own: address and time-outs set, the
// request sent with authentication, and takeIn(ok) called while the answer
// still lives in the proxy's engine context (it goes with the proxy). The
// result is takeIn's. waitMs: how long the request asks the device to wait.
template <class Proxy, class Request, class Response, class TakeIn>
bool YVN_OnvifDeviceManagement::call(const char* address, int (Proxy::*operation)(Request*, Response&),
                                     Request& request, Response& response, TakeIn takeIn, qint64 waitMs)
{
    Proxy proxy;
    OnvifCall::setUp(proxy, address, callTimeoutMs, waitMs);
    const bool ok = invoke(proxy, OnvifCall::operationName<Request>(),
                           [&] { return (proxy.*operation)(&request, response); });
    return takeIn(ok);
}

template <class Proxy, class Request, class Response>
bool YVN_OnvifDeviceManagement::call(const char* address, int (Proxy::*operation)(Request*, Response&),
                                     Request& request, Response& response)
{
    return call(address, operation, request, response, [](bool ok) { return ok; });
}
