#include "core/metatypes.h"

#include <QList>
#include <QMetaType>

#include "core/deviceconfiguration.h"
#include "core/records.h"
#include "core/streamingsource.h"

namespace YVN {

void RegisterMetaTypes()
{
    qRegisterMetaType<YVN::DeviceConnectionState>("YVN::DeviceConnectionState");
    qRegisterMetaType<YVN::LayoutCell>("YVN::LayoutCell");
    qRegisterMetaType<YVN::CustomLayout>("YVN::CustomLayout");
    qRegisterMetaType<YVNProduct>("YVNProduct");
    qRegisterMetaType<YVN::LiveStreamingSource>("YVN::LiveStreamingSource");
    qRegisterMetaType<YVN::MediaProfile>("YVN::MediaProfile");
    qRegisterMetaType<YVN::PTZ_BasicInfo>("YVN::PTZ_BasicInfo");
    qRegisterMetaType<DeviceConfiguration>("DeviceConfiguration");
    qRegisterMetaType<YVN::BaseVideoSource>("YVN::BaseVideoSource");
    qRegisterMetaType<YVN::EventTimeSpan>("YVN::EventTimeSpan");
    qRegisterMetaType<YVN::UIChannelInfo>("YVN::UIChannelInfo");
    qRegisterMetaType<QList<YVN::EventTimeSpan*>>("QList<YVN::EventTimeSpan*>");
    qRegisterMetaType<YVN::DeviceCommStatus>("YVN::DeviceCommStatus");
}

} // namespace YVN
