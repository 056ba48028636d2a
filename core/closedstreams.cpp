#include "core/closedstreams.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {

std::array<bool, 3> closedAtStart{};

} // namespace

void holdClosedStreams()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[size_t(fd)] = true;
        // The lowest free number is this one: those below it are open by now.
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

bool wasClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedAtStart[size_t(fd)];
}

} // namespace core
