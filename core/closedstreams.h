#pragma once

// A standard stream (0, 1 or 2) that the process was started without. Once, before anything
// else is opened, holdClosedStreams() opens /dev/null in its place, so that no file opened later
// takes its number and is written as if it were standard output; wasClosed() then tells.
namespace core {

void holdClosedStreams();
bool wasClosed(int fd);

} // namespace core
