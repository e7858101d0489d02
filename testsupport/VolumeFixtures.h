#pragma once
// One mounted volume of a fixed volume list, for tests that replace the
// system's volume source.

#include "platform/Volumes.h"

namespace testsupport {

inline platform::VolumeInfo vol(const char *device, const char *mountPoint, const char *fsType,
                                const char *label = "", bool removable = false,
                                uint32_t bus = platform::BusTypeUnknown, bool ready = true)
{
    platform::VolumeInfo v;
    v.device = QString::fromUtf8(device);
    v.mountPoint = QString::fromUtf8(mountPoint);
    v.fsType = QString::fromUtf8(fsType);
    v.label = QString::fromUtf8(label);
    v.removable = removable;
    v.bus = bus;
    v.ready = ready;
    return v;
}

} // namespace testsupport
