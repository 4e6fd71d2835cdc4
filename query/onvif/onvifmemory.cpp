#include "onvifmemory.h"

#include "soapH.h"

// The engine's global namespace table: every prefix of onvif.h with its URI.
// The proxies carry a copy of their own; ServiceIdFromNamespace and the
// discovery probe read this one.
#include "DeviceBinding.nsmap"

void* OnvifDuplicateElement(const void* record, long type)
{
    // No context: the copy and everything in it are made on the heap.
    return record ? soap_dupelement(nullptr, record, int(type)) : nullptr;
}

void OnvifDeleteElement(const void* record, long type)
{
    if (record)
        soap_delelement(record, int(type));
}

void OnvifClear(tt__RecordingInformation& record)
{
    soap_del_tt__RecordingInformation(&record);
    record = tt__RecordingInformation();
}

void OnvifClear(tt__RecordingSummary& record)
{
    soap_del_tt__RecordingSummary(&record);
    record = tt__RecordingSummary();
}

void OnvifClear(tt__FindEventResult& record)
{
    soap_del_tt__FindEventResult(&record);
    record = tt__FindEventResult();
}
