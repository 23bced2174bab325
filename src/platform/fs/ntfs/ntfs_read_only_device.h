// The device operations of a read-only NTFS mount: the image is opened for
// reading alone, every write is refused, and no host lock is taken, so a
// mount held between requests never keeps another process of the machine
// from mounting the volume for writing.
#pragma once

struct ntfs_device_operations;

namespace vh {

ntfs_device_operations* ReadOnlyDeviceOperations();

}  // namespace vh
