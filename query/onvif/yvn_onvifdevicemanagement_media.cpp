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
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrDevice.get(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetDeviceInformation(&request, response); }))
        return false;
    manufacturer = response.Manufacturer;
    model = response.Model;
    firmwareVersion = response.FirmwareVersion;
    serialNumber = response.SerialNumber;
    hardwareId = response.HardwareId;
    return true;
}

bool YVN_OnvifDeviceManagement::GetSystemUris()
{
    _tds__GetSystemUris request;
    _tds__GetSystemUrisResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrDevice.get(), callTimeoutMs);
    return invoke(proxy, [&] { return proxy.GetSystemUris(&request, response); });
}

bool YVN_OnvifDeviceManagement::GetZeroConfiguration()
{
    _tds__GetZeroConfiguration request;
    _tds__GetZeroConfigurationResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrDevice.get(), callTimeoutMs);
    return invoke(proxy, [&] { return proxy.GetZeroConfiguration(&request, response); });
}

bool YVN_OnvifDeviceManagement::GetDeviceServices()
{
    _tds__GetServices request;
    request.IncludeCapability = false;
    _tds__GetServicesResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrDevice.get(), callTimeoutMs);
    const bool ok = invoke(proxy, [&] { return proxy.GetServices(&request, response); });
    servicesResponse.reset(OnvifCopy(&response));
    if (!ok)
        return false;
    for (const tds__Service* service : response.Service) {
        if (!service)
            continue;
        auto entry = std::make_unique<OnvifServiceEntry>();
        entry->prefix = ServiceIdFromNamespace(service->Namespace);
        entry->serviceNamespace = service->Namespace;
        entry->xaddr = service->XAddr;
        services.push_back(std::move(entry));
    }
    return true;
}

bool YVN_OnvifDeviceManagement::GetServices(QString address)
{
    std::unique_ptr<char[]> endpoint = OnvifCall::buffer(xaddrSize);
    OnvifCall::store(endpoint, xaddrSize, address);
    _tds__GetServices request;
    request.IncludeCapability = false;
    _tds__GetServicesResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, endpoint.get(), callTimeoutMs);
    return invoke(proxy, [&] { return proxy.GetServices(&request, response); });
}

bool YVN_OnvifDeviceManagement::GetServiceCapabilities(QString address)
{
    std::unique_ptr<char[]> endpoint = OnvifCall::buffer(xaddrSize);
    OnvifCall::store(endpoint, xaddrSize, address);
    _tds__GetServiceCapabilities request;
    _tds__GetServiceCapabilitiesResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, endpoint.get(), callTimeoutMs);
    return invoke(proxy, [&] { return proxy.GetServiceCapabilities(&request, response); });
}

bool YVN_OnvifDeviceManagement::GetDeviceServiceCapabilities()
{
    _tds__GetServiceCapabilities request;
    _tds__GetServiceCapabilitiesResponse response;
    DeviceBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrDevice.get(), callTimeoutMs);
    const bool ok = invoke(proxy, [&] { return proxy.GetServiceCapabilities(&request, response); });
    serviceCapabilitiesResponse.reset(OnvifCopy(&response));
    return ok;
}

bool YVN_OnvifDeviceManagement::GetNetworkProtocols()
{
    {
        _tds__GetNetworkProtocols request;
        _tds__GetNetworkProtocolsResponse response;
        DeviceBindingProxy proxy;
        OnvifCall::setUp(proxy, xaddrDevice.get(), callTimeoutMs);
        if (!invoke(proxy, [&] { return proxy.GetNetworkProtocols(&request, response); }))
            return false;
    }
    // The media service's capabilities are asked as well; their answer does
    // not change the result.
    _trt__GetServiceCapabilities request;
    _trt__GetServiceCapabilitiesResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    invoke(proxy, [&] { return proxy.GetServiceCapabilities(&request, response); });
    return true;
}

bool YVN_OnvifDeviceManagement::Media_GetVideoSources()
{
    _trt__GetVideoSources request;
    _trt__GetVideoSourcesResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetVideoSources(&request, response); }))
        return false;
    OnvifCall::appendCopies(mediaVideoSources, response.VideoSources);
    return true;
}

bool YVN_OnvifDeviceManagement::Media_GetVideoSourceConfigurations()
{
    _trt__GetVideoSourceConfigurations request;
    _trt__GetVideoSourceConfigurationsResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    const bool ok = invoke(proxy, [&] { return proxy.GetVideoSourceConfigurations(&request, response); });
    videoSourceConfigurationsResponse.reset(OnvifCopy(&response));
    if (!ok)
        return false;
    OnvifCall::appendCopies(videoSourceConfigurations, response.Configurations);
    return true;
}

bool YVN_OnvifDeviceManagement::Media_GetVideoEncoderConfigurations()
{
    _trt__GetVideoEncoderConfigurations request;
    _trt__GetVideoEncoderConfigurationsResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetVideoEncoderConfigurations(&request, response); }))
        return false;
    OnvifCall::appendCopies(videoEncoderConfigurations, response.Configurations);
    return !response.Configurations.empty();
}

bool YVN_OnvifDeviceManagement::Media_GetMediaProfiles()
{
    _trt__GetProfiles request;
    _trt__GetProfilesResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetProfiles(&request, response); }))
        return false;
    OnvifCall::appendCopies(profiles, response.Profiles);
    return true;
}

bool YVN_OnvifDeviceManagement::GetStreamURI(QString profileToken, tt__MediaUri** uri, tt__StreamType streamType,
                                             tt__TransportProtocol protocol)
{
    tt__Transport transport;
    transport.Protocol = protocol;
    tt__StreamSetup setup;
    setup.Stream = streamType;
    setup.Transport = &transport;
    _trt__GetStreamUri request;
    request.StreamSetup = &setup;
    request.ProfileToken = profileToken;
    _trt__GetStreamUriResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetStreamUri(&request, response); }))
        return false;
    if (response.MediaUri && uri)
        *uri = OnvifCopy(response.MediaUri);
    return true;
}

bool YVN_OnvifDeviceManagement::Media_GetSnapshotURI(QString profileToken, QString& uri)
{
    _trt__GetSnapshotUri request;
    request.ProfileToken = profileToken;
    _trt__GetSnapshotUriResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetSnapshotUri(&request, response); }))
        return false;
    uri.clear();
    if (response.MediaUri)
        uri = response.MediaUri->Uri;
    return true;
}

bool YVN_OnvifDeviceManagement::GetMediaInfo()
{
    {
        _trt__GetVideoSources request;
        _trt__GetVideoSourcesResponse response;
        MediaBindingProxy proxy;
        OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
        if (!invoke(proxy, [&] { return proxy.GetVideoSources(&request, response); }))
            return false;
    }
    _trt__GetVideoSourceConfigurations request;
    _trt__GetVideoSourceConfigurationsResponse response;
    MediaBindingProxy proxy;
    OnvifCall::setUp(proxy, xaddrMedia.get(), callTimeoutMs);
    return invoke(proxy, [&] { return proxy.GetVideoSourceConfigurations(&request, response); });
}

bool YVN_OnvifDeviceManagement::Media2_GetVideoSourceConfigurations()
{
    const QByteArray address = media2Address();
    _ns1__GetVideoSourceConfigurations request;
    _ns1__GetVideoSourceConfigurationsResponse response;
    Media2BindingProxy proxy;
    OnvifCall::setUp(proxy, address.constData(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetVideoSourceConfigurations(&request, response); }))
        return false;
    OnvifCall::appendCopies(videoSourceConfigurations, response.Configurations);
    return true;
}

bool YVN_OnvifDeviceManagement::Media2_GetVideoEncoderConfigurations()
{
    const QByteArray address = media2Address();
    _ns1__GetVideoEncoderConfigurations request;
    _ns1__GetVideoEncoderConfigurationsResponse response;
    Media2BindingProxy proxy;
    OnvifCall::setUp(proxy, address.constData(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetVideoEncoderConfigurations(&request, response); }))
        return false;
    OnvifCall::appendCopies(videoEncoder2Configurations, response.Configurations);
    return !response.Configurations.empty();
}

bool YVN_OnvifDeviceManagement::Media2_GetMediaProfiles()
{
    const QByteArray address = media2Address();
    _ns1__GetProfiles request;
    _ns1__GetProfilesResponse response;
    Media2BindingProxy proxy;
    OnvifCall::setUp(proxy, address.constData(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetProfiles(&request, response); }))
        return false;
    OnvifCall::appendCopies(media2Profiles, response.Profiles);
    return true;
}

bool YVN_OnvifDeviceManagement::Media2_GetSnapshotURI(QString profileToken, QString& uri)
{
    const QByteArray address = media2Address();
    _ns1__GetSnapshotUri request;
    request.ProfileToken = profileToken;
    _ns1__GetSnapshotUriResponse response;
    Media2BindingProxy proxy;
    OnvifCall::setUp(proxy, address.constData(), callTimeoutMs);
    if (!invoke(proxy, [&] { return proxy.GetSnapshotUri(&request, response); }))
        return false;
    uri = response.Uri;
    return true;
}
