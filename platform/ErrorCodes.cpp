/*
 * Translates POSIX errno values into the Windows error numbers the suite works with, through one
 * switch that keeps no state. Several errno values share one result, so the translation cannot be
 * reversed: ENOSPC and EDQUOT both give 112.
 */
#include "platform/ErrorCodes.h"

#include <cerrno>

namespace platform {

uint32_t winErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_IO_DEVICE;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM: return ERROR_NOT_READY;
    case ETIMEDOUT: return ERROR_WAIT_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ELOOP: return ERROR_INVALID_NAME;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNREFUSED: return ERROR_BAD_NETPATH;
    // An errno without a case of its own ends here as 1, so a caller that must tell one apart has
    // to test errno before translating.
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Call this straight after the failing call, since a library call in between may overwrite errno.
uint32_t lastWinError()
{
    return winErrorFromErrno(errno);
}

} // namespace platform
