// libFuzzer harness: a WS-Discovery reply datagram through the three reply
// readers, and the same bytes as a "yvn:onvif_discovereddevice" drag payload;
// a payload that is read is written and read again unchanged.

#include "fuzzsupport.h"
#include "net/devicediscovery.h"

namespace {

bool same(const DiscoverdDevice& a, const DiscoverdDevice& b)
{
    return a.address == b.address && a.serial == b.serial && a.ip == b.ip && a.gateway == b.gateway
           && a.type == b.type && a.MAC == b.MAC && a.name == b.name && a.model == b.model && a.version == b.version
           && a.manufacturer == b.manufacturer && a.commandPort == b.commandPort && a.port == b.port
           && a.channelCount == b.channelCount && a.xaddrs == b.xaddrs;
}

DeviceDiscovery* discovery = nullptr;

// Every port a reader leaves in the record is a port or none (0), whatever
// the reply said and whichever reader read it last.
void requirePorts(const DiscoverdDevice& device)
{
    FuzzSupport::require(device.port >= 0 && device.port <= 65535, "a port from a reply is a port");
    FuzzSupport::require(device.commandPort >= 0 && device.commandPort <= 65535,
                         "a command port from a reply is a port");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    discovery = new DeviceDiscovery(nullptr); // never probes: only its readers are used
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);

    DiscoverdDevice device;
    discovery->parseHik(bytes, &device);
    requirePorts(device);
    discovery->parseUniview(bytes, &device);
    requirePorts(device);
    discovery->parseGeneric(bytes, &device);
    requirePorts(device);

    DiscoverdDevice dragged;
    if (DiscoverdDevice::fromPayload(bytes, dragged)) {
        DiscoverdDevice again;
        FuzzSupport::require(DiscoverdDevice::fromPayload(dragged.toPayload(), again), "a read payload reads again");
        FuzzSupport::require(same(dragged, again), "a read payload survives being written");
    }
    return 0;
}
