/*
 * Sorts errno values into the causes a file failure is reported under. Several values share one
 * cause, and a value without a case of its own becomes generic.
 */
#include "platform/fileexception.h"

#include <cerrno>

namespace platform {

FileException::Cause FileException::causeFromErrno(int error)
{
    switch (error) {
    case 0:
        return Cause::none;
    case ENOENT:
        return Cause::fileNotFound;
    case EINVAL:
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
        return Cause::badPath;
    case EMFILE:
    case ENFILE:
        return Cause::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // as the desktop platform reports a folder opened as a file
        return Cause::accessDenied;
    case EBADF:
        return Cause::invalidFile;
    case EBUSY:
        return Cause::sharingViolation;
    // A spent quota and a file beyond the size limit count as a full disk, too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::diskFull;
    case EIO:
        return Cause::hardIO;
    case ESPIPE:
        return Cause::badSeek;
    default:
        return Cause::generic;
    }
}

} // namespace platform
