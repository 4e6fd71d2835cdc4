// Device service and media (ver10 and ver20) operations of the ONVIF client.

#include "yvn_onvifdevicemanagement.h"

#include "onvifcall_p.h"
#include "soapDeviceBindingProxy.h"
#include "soapMedia2BindingProxy.h"
#include "soapMediaBindingProxy.h"

bool YVN_OnvifDeviceManagement::GetDeviceInformation()
{
    _tds__GetDeviceInformation request;
    _tds__GetDeviceInformationResponse response;
    // On success the five identity members are overwritten from the answer; on failure the lambda
    // leaves them with whatever values they held before, and the result is just the call's
    // success.
    return call(xaddrDevice.get(), &DeviceBindingProxy::GetDeviceInformation, request, response, [&](bool ok) {
        if (ok) {
            manufacturer = response.Manufacturer;
            model = response.Model;
            firmwareVersion = response.FirmwareVersion;
            serialNumber = response.SerialNumber;
            hardwareId = response.HardwareId;
        }
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::GetSystemUris()
{
    _tds__GetSystemUris request;
    _tds__GetSystemUrisResponse response;
    // The answer is discarded once the call returns, so the result only tells whether the device
    // answered without error.
    return call(xaddrDevice.get(), &DeviceBindingProxy::GetSystemUris, request, response);
}

bool YVN_OnvifDeviceManagement::GetZeroConfiguration()
{
    _tds__GetZeroConfiguration request;
    _tds__GetZeroConfigurationResponse response;
    // As with the system URIs, nothing from the answer is kept; only the call's success is
    // returned.
    return call(xaddrDevice.get(), &DeviceBindingProxy::GetZeroConfiguration, request, response);
}

bool YVN_OnvifDeviceManagement::GetDeviceServices()
{
    _tds__GetServices request;
    // Only the list of services is requested, without each service's capability block; the device
    // service's own capabilities are fetched separately by GetDeviceServiceCapabilities.
    request.IncludeCapability = false;
    _tds__GetServicesResponse response;
    return call(xaddrDevice.get(), &DeviceBindingProxy::GetServices, request, response, [&](bool ok) {
        // The copy is stored before the success check, so servicesResponse is replaced on every
        // call, including a failed one, with whatever the response object then holds.
        servicesResponse.reset(OnvifCopy(&response));
        if (!ok)
            return false;
        // Entries are appended to services and never cleared here, so calling this twice lists
        // each service twice; null entries in the answer are skipped.
        for (const tds__Service* service : response.Service) {
            if (!service)
                continue;
            auto entry = std::make_unique<OnvifServiceEntry>();
            entry->prefix = ServiceIdFromNamespace(service->Namespace);
            entry->serviceNamespace = service->Namespace;
            // The listed address is not stored as the device sent it but passed through
            // onConfiguredHost, the same step the event code applies to subscription and pull
            // point addresses.
            entry->xaddr = onConfiguredHost(service->XAddr, "listed service");
            services.push_back(std::move(entry));
        }
        return true;
    });
}

bool YVN_OnvifDeviceManagement::GetServices(QString address)
{
    // The caller's address is copied into a char buffer of xaddrSize because call takes a plain C
    // string; the buffer is local and lives until this method returns, past the call.
    std::unique_ptr<char[]> endpoint = OnvifCall::buffer(xaddrSize);
    OnvifCall::store(endpoint, xaddrSize, address);
    _tds__GetServices request;
    request.IncludeCapability = false;
    _tds__GetServicesResponse response;
    return call(endpoint.get(), &DeviceBindingProxy::GetServices, request, response);
}

bool YVN_OnvifDeviceManagement::GetServiceCapabilities(QString address)
{
    std::unique_ptr<char[]> endpoint = OnvifCall::buffer(xaddrSize);
    OnvifCall::store(endpoint, xaddrSize, address);
    _tds__GetServiceCapabilities request;
    _tds__GetServiceCapabilitiesResponse response;
    // The answer is discarded; unlike GetDeviceServiceCapabilities, nothing is stored, so this
    // only probes whether the given address answers.
    return call(endpoint.get(), &DeviceBindingProxy::GetServiceCapabilities, request, response);
}

bool YVN_OnvifDeviceManagement::GetDeviceServiceCapabilities()
{
    _tds__GetServiceCapabilities request;
    _tds__GetServiceCapabilitiesResponse response;
    return call(xaddrDevice.get(), &DeviceBindingProxy::GetServiceCapabilities, request, response, [&](bool ok) {
        // Stored regardless of success, as in GetDeviceServices, so a failed call still replaces
        // the saved capabilities.
        serviceCapabilitiesResponse.reset(OnvifCopy(&response));
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::GetNetworkProtocols()
{
    _tds__GetNetworkProtocols request;
    _tds__GetNetworkProtocolsResponse response;
    // The protocol list itself is not kept; a failure here returns false and skips the media
    // request below.
    if (!call(xaddrDevice.get(), &DeviceBindingProxy::GetNetworkProtocols, request, response))
        return false;
    // The media service's capabilities are asked as well; their answer does
    // not change the result.
    _trt__GetServiceCapabilities mediaRequest;
    _trt__GetServiceCapabilitiesResponse mediaResponse;
    call(xaddrMedia.get(), &MediaBindingProxy::GetServiceCapabilities, mediaRequest, mediaResponse);
    return true;
}

bool YVN_OnvifDeviceManagement::Media_GetVideoSources()
{
    _trt__GetVideoSources request;
    _trt__GetVideoSourcesResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetVideoSources, request, response, [&](bool ok) {
        // appendCopies adds to mediaVideoSources without clearing it, so repeated calls accumulate
        // sources; a failed call leaves the list unchanged.
        if (ok)
            OnvifCall::appendCopies(mediaVideoSources, response.VideoSources);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Media_GetVideoSourceConfigurations()
{
    _trt__GetVideoSourceConfigurations request;
    _trt__GetVideoSourceConfigurationsResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetVideoSourceConfigurations, request, response, [&](bool ok) {
        // The whole answer is saved even on failure, while the configuration list grows only on
        // success.
        videoSourceConfigurationsResponse.reset(OnvifCopy(&response));
        if (ok)
            OnvifCall::appendCopies(videoSourceConfigurations, response.Configurations);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Media_GetVideoEncoderConfigurations()
{
    _trt__GetVideoEncoderConfigurations request;
    _trt__GetVideoEncoderConfigurationsResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetVideoEncoderConfigurations, request, response, [&](bool ok) {
        if (ok)
            OnvifCall::appendCopies(videoEncoderConfigurations, response.Configurations);
        // A successful answer with no configurations yields false, e.g. a device returning an
        // empty list makes this fail although nothing went wrong on the wire.
        return ok && !response.Configurations.empty();
    });
}

bool YVN_OnvifDeviceManagement::Media_GetMediaProfiles()
{
    _trt__GetProfiles request;
    _trt__GetProfilesResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetProfiles, request, response, [&](bool ok) {
        if (ok)
            OnvifCall::appendCopies(profiles, response.Profiles);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::GetStreamURI(QString profileToken, tt__MediaUri** uri, tt__StreamType streamType,
                                             tt__TransportProtocol protocol)
{
    // transport and setup live on this stack frame and are linked into the request by pointer;
    // they only have to outlive the call made below.
    tt__Transport transport;
    transport.Protocol = protocol;
    tt__StreamSetup setup;
    setup.Stream = streamType;
    setup.Transport = &transport;
    _trt__GetStreamUri request;
    request.StreamSetup = &setup;
    request.ProfileToken = profileToken;
    _trt__GetStreamUriResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetStreamUri, request, response, [&](bool ok) {
        // *uri is written only when the call succeeded, the answer carried a MediaUri and the
        // caller passed a target; otherwise it keeps its prior value, so callers should initialise
        // it. The copy belongs to the caller.
        if (ok && response.MediaUri && uri)
            *uri = OnvifCopy(response.MediaUri);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Media_GetSnapshotURI(QString profileToken, QString& uri)
{
    _trt__GetSnapshotUri request;
    request.ProfileToken = profileToken;
    _trt__GetSnapshotUriResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetSnapshotUri, request, response, [&](bool ok) {
        // A successful answer without a MediaUri still returns true but empties uri.
        if (ok)
            uri = response.MediaUri ? response.MediaUri->Uri : QString();
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::GetMediaInfo()
{
    _trt__GetVideoSources sourcesRequest;
    _trt__GetVideoSourcesResponse sourcesResponse;
    // Both answers are discarded; the configurations are only requested when the sources call
    // succeeded, and the result is that second call's success.
    if (!call(xaddrMedia.get(), &MediaBindingProxy::GetVideoSources, sourcesRequest, sourcesResponse))
        return false;
    _trt__GetVideoSourceConfigurations request;
    _trt__GetVideoSourceConfigurationsResponse response;
    return call(xaddrMedia.get(), &MediaBindingProxy::GetVideoSourceConfigurations, request, response);
}

bool YVN_OnvifDeviceManagement::Media2_GetVideoSourceConfigurations()
{
    // The address is held in a local QByteArray so that constData() stays valid for the whole
    // call.
    const QByteArray address = media2Address();
    _ns1__GetVideoSourceConfigurations request;
    _ns1__GetVideoSourceConfigurationsResponse response;
    return call(address.constData(), &Media2BindingProxy::GetVideoSourceConfigurations, request, response, [&](bool ok) {
        if (ok)
            OnvifCall::appendCopies(videoSourceConfigurations, response.Configurations);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Media2_GetVideoEncoderConfigurations()
{
    const QByteArray address = media2Address();
    _ns1__GetVideoEncoderConfigurations request;
    _ns1__GetVideoEncoderConfigurationsResponse response;
    return call(address.constData(), &Media2BindingProxy::GetVideoEncoderConfigurations, request, response, [&](bool ok) {
        // Unlike the source configurations, Media2 encoder configurations have their own list,
        // videoEncoder2Configurations; an empty answer again makes the result false.
        if (ok)
            OnvifCall::appendCopies(videoEncoder2Configurations, response.Configurations);
        return ok && !response.Configurations.empty();
    });
}

bool YVN_OnvifDeviceManagement::Media2_GetMediaProfiles()
{
    const QByteArray address = media2Address();
    _ns1__GetProfiles request;
    _ns1__GetProfilesResponse response;
    return call(address.constData(), &Media2BindingProxy::GetProfiles, request, response, [&](bool ok) {
        if (ok)
            OnvifCall::appendCopies(media2Profiles, response.Profiles);
        return ok;
    });
}

bool YVN_OnvifDeviceManagement::Media2_GetSnapshotURI(QString profileToken, QString& uri)
{
    const QByteArray address = media2Address();
    _ns1__GetSnapshotUri request;
    request.ProfileToken = profileToken;
    _ns1__GetSnapshotUriResponse response;
    return call(address.constData(), &Media2BindingProxy::GetSnapshotUri, request, response, [&](bool ok) {
        // Media2 returns the URI as a plain field, so it is copied without the null check the
        // ver10 snapshot call needs.
        if (ok)
            uri = response.Uri;
        return ok;
    });
}
