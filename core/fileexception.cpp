/*
 * Groups errno values under the coarser causes that choose the user's message. Several errors
 * share one cause, and any value not listed becomes generic, so only osError() still tells them
 * apart.
 */
#include "core/fileexception.h"

#include <cerrno>

namespace core {

FileException::Cause FileException::causeFromErrno(int error)
{
    switch (error) {
    case 0:
        return Cause::none;
    case ENOENT:
        return Cause::fileNotFound;
    case EINVAL: // a name the file system refuses
    case ENAMETOOLONG:
    case ENOTDIR:
        return Cause::badPath;
    case EMFILE:
    case ENFILE:
        return Cause::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return Cause::accessDenied;
    case ENOSPC:
    case EDQUOT:
        return Cause::diskFull;
    case EIO:
        return Cause::hardIO;
    default:
        return Cause::generic;
    }
}

} // namespace core
