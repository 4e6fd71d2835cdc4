// The engine's global namespace table: every prefix of onvif.h with its URI.
// The proxies carry a copy of their own; ServiceIdFromNamespace and the
// discovery probe read this one.
#include "soapH.h"

#include "DeviceBinding.nsmap"
