// libFuzzer harness: the drag payloads a video cell accepts. The first byte
// picks the format, the rest is the payload. A payload that is read is
// written again (as the next drag of the same item does) and reads back to
// the same values.

#include "fuzzsupport.h"
#include "ui/live/dragpayloads.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte.
    if (size == 0)
        return 0;
    // Everything after the selector byte is the payload.
    const QByteArray payload = FuzzSupport::bytes(data + 1, size - 1);
    QString device;
    QString source;
    // Selector modulo 4: 0 device, 1 live source, 2 playback, 3 cell; for example 0x06 gives
    // playback.
    switch (data[0] % 4) {
    case 0:
        if (YVN::ReadDevicePayload(payload, device)) {
            QString again;
            // What was read is written with the matching Make function and must read back to the
            // same value.
            FuzzSupport::require(YVN::ReadDevicePayload(YVN::MakeDevicePayload(device), again) && again == device,
                                 "device payload round trip");
        }
        break;
    case 1:
        if (YVN::ReadLiveSourcePayload(payload, device, source)) {
            QString d, s;
            FuzzSupport::require(YVN::ReadLiveSourcePayload(YVN::MakeLiveSourcePayload(device, source), d, s)
                                     && d == device && s == source,
                                 "live source payload round trip");
        }
        break;
    case 2: {
        // Default-constructed; filled only if the playback payload reads.
        YVN::EventTimeSpan span;
        if (YVN::ReadPlaybackSourcePayload(payload, device, source, span)) {
            QString d, s;
            YVN::EventTimeSpan again;
            FuzzSupport::require(YVN::ReadPlaybackSourcePayload(YVN::MakePlaybackSourcePayload(device, source, span),
                                                                d, s, again),
                                 "playback payload reads again");
            // Each of the five span fields must survive the round trip, not just the device and
            // source.
            FuzzSupport::require(d == device && s == source && again.type == span.type && again.text == span.text
                                     && again.fileName == span.fileName && again.start == span.start
                                     && again.end == span.end,
                                 "playback payload round trip");
        }
        break;
    }
    default: {
        // Starts at -1 so a read that succeeds without setting the index still gets compared.
        int index = -1;
        if (YVN::ReadCellPayload(payload, index)) {
            int again = -1;
            FuzzSupport::require(YVN::ReadCellPayload(YVN::MakeCellPayload(index), again) && again == index,
                                 "cell payload round trip");
        }
        break;
    }
    }
    return 0;
}
