#pragma once
// The last-chance handler: failures that no event handler caught (start-up, an exception
// that escapes everything, a crash) append one report to error.log and to standard error,
// and the program ends. One implementation per platform: crash_posix.cpp, crash_win.cpp.

namespace quirelle::app {

// Call once, first thing in main, before the application object exists.
void install_last_chance_handler();

}  // namespace quirelle::app
