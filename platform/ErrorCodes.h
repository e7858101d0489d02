#pragma once
// The suite reports failures as Windows error numbers (its callers, messages
// and stored results are built on them). This is the one place where a
// POSIX errno becomes such a number.

#include <cstdint>

namespace platform {

// Windows error numbers the suite tests for.
enum WinError : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_NOT_READY = 21,
    ERROR_WRITE_FAULT = 29,
    ERROR_READ_FAULT = 30,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_HANDLE_EOF = 38,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_BAD_NETPATH = 53,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_DISK_FULL = 112,
    ERROR_CALL_NOT_IMPLEMENTED = 120,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_BUSY = 170,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_WAIT_TIMEOUT = 258,
    ERROR_NO_MORE_ITEMS = 259,
    STILL_ACTIVE = 259,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_IO_DEVICE = 1117,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
    ERROR_CANCELLED = 1223,
    ERROR_NO_LOGON_SERVERS = 1311,
    ERROR_LOGON_FAILURE = 1326,
    ERROR_PRIVILEGE_NOT_HELD = 1314,
};

// errno -> Windows error number. Unknown values give ERROR_INVALID_FUNCTION
// only for 0-free failures; 0 stays 0.
uint32_t winErrorFromErrno(int err);

// The Windows error number of the calling thread's current errno.
uint32_t lastWinError();

} // namespace platform
