#pragma once

// Qt ends the process with advice to reinstall when no platform plugin can open a display: a
// display that cannot be reached, or a session whose plugin is missing. While a guard lives,
// that end is the program's own one-line message naming what it tried, and exit status 1; Qt's
// other messages of the start are held and passed on once the display is open.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;
};
