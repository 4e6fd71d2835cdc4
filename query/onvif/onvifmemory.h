#pragma once

// Ownership of ONVIF records outside an engine context.
//
// An answer that gSOAP reads lives in the memory of the call's engine context
// and is gone after soap_end(). Whatever the client keeps or hands out is
// therefore a deep copy on the heap, made by the generated soap_dup_ functions
// with no context: every pointer, string and list inside it belongs to the
// copy. Such a copy is released with OnvifDelete() (or owned by an OnvifPtr),
// never with plain delete, which would leave its parts behind.
//
// A record that a caller holds by value and lets the client fill (for example
// tt__RecordingInformation for Search_GetRecordingInformation) owns heap parts
// the same way; OnvifClear() releases them and leaves an empty record.

#include <memory>
#include <vector>

#include "soapStub.h"

// Deep copy of a generated record of the given type id on the heap; null for null.
void* OnvifDuplicateElement(const void* record, long type);
// Releases a record made by OnvifDuplicateElement (or by the copy functions of
// onvifutilities.h) with everything inside it.
void OnvifDeleteElement(const void* record, long type);

template <class T>
T* OnvifCopy(const T* record)
{
    return record ? static_cast<T*>(OnvifDuplicateElement(record, record->soap_type())) : nullptr;
}

template <class T>
void OnvifDelete(const T* record)
{
    if (record)
        OnvifDeleteElement(record, record->soap_type());
}

struct OnvifDeleter
{
    template <class T>
    void operator()(T* record) const
    {
        OnvifDelete(record);
    }
};

// A heap record with all its parts, owned.
template <class T>
using OnvifPtr = std::unique_ptr<T, OnvifDeleter>;
// A list of owned heap records.
template <class T>
using OnvifList = std::vector<OnvifPtr<T>>;

// Releases every record of a list of heap records (as the search operations
// hand them out) and empties the list.
template <class T>
void OnvifDeleteAll(std::vector<T*>& records)
{
    for (T* record : records)
        OnvifDelete(record);
    records.clear();
}

// Releases the heap parts of a record held by value and resets it to empty.
void OnvifClear(tt__RecordingInformation& record);
void OnvifClear(tt__RecordingSummary& record);
void OnvifClear(tt__FindEventResult& record);
