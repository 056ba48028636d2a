#pragma once

#include <functional>

// Makes one allocation fail, as a system without room would: the n-th after arm(n), counted over
// the calls of the global operator new and new[] from the program's own code (this test
// executable, not Qt's libraries) and the large allocations of core/hugepages.h, leaving out
// the benign ones (core/allocationfaults.h). The allocations after it succeed again, so that
// what handles the failure can report it.
namespace failingallocator {

void arm(long n);
// Stops counting; true when the armed allocation was reached and failed.
bool disarm();

// Arms the run of failEachInTurn that is under way here rather than at its start, for an
// operation whose first steps (a user filling in a form) are not under test.
void armHere();

// Runs `operation` with the first, then the second, ... allocation failing, until it runs
// through without reaching the failing one. Before each run `prepare` sets everything up
// afresh; after each run with a failing allocation, `check` verifies the strong guarantee:
// either the operation completed all the same (a hint that found no room) or nothing changed
// and the user was told. With `armedByOperation` the operation calls armHere() itself. Returns
// the number of runs with a failing allocation.
long failEachInTurn(const std::function<void()> &prepare, const std::function<void()> &operation,
                    const std::function<void()> &check, bool armedByOperation = false);

} // namespace failingallocator
