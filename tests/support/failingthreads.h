#pragma once

// Makes every thread the program asks for fail to start, as a system at its limit of threads or
// memory does (pthread_create returns EAGAIN), while armed. Linked into a test executable, it
// stands in for the system's pthread_create for the whole process.
namespace failingthreads {

void setFailing(bool failing);
// How many threads were refused since the last setFailing(true).
long refused();

} // namespace failingthreads
