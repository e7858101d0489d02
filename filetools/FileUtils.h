#pragma once
// File streams and file helpers: the file stream whose open errors carry the
// file name and the system's message, the exception classes of file copying,
// time-stamp conversions and setters, attribute data, and the copy helpers.
//
// TSysErrorDevice: a QIODevice that remembers the Windows error number of its last failed
// read or write. The file tools hand streams around as QIODevice&; a copy
// loop that sees write() return -1 asks DeviceErrorCode() for the system's
// code, so that a full disk is reported as 112 and not as "some write error".
//
// Every device of the file tools that sits on the operating system (the file
// streams of FileUtils and ExtFileTools) derives from it, and so does the
// failing test double of the file-tool tests.

#include <QIODevice>
#include <cstdint>

class TSysErrorDevice : public QIODevice
{
public:
    using QIODevice::QIODevice;

    // The Windows error number of the last read or write that failed; 0 when
    // the last read or write succeeded (a short read at the end is no error).
    uint32_t LastError() const { return m_lastError; }

protected:
    void SetLastError(uint32_t code) { m_lastError = code; }

private:
    uint32_t m_lastError = 0;
};

// The Windows error number behind the last failed read or write of Device:
// its own code for a TSysErrorDevice, 0 for devices that know none (a memory
// buffer, a foreign device).
inline uint32_t DeviceErrorCode(const QIODevice &device)
{
    if (auto *d = dynamic_cast<const TSysErrorDevice *>(&device))
        return d->LastError();
    return 0;
}
