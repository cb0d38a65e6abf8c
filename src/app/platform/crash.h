#pragma once
// The last-chance handler: failures that no event handler caught (start-up, an exception
// that escapes everything, a crash) append one report to error.log and to standard error,
// and the program ends. One implementation per platform: crash_posix.cpp, crash_win.cpp;
// crash_report.cpp writes the report for both.

#include <string>

namespace quirelle::app {

// Call once, first thing in main, before the application object exists.
void install_last_chance_handler();

// Appends one report and an empty line to error.log (never truncating; a log that cannot be
// written is skipped) and always writes it to standard error too.
void write_failure_report(const std::string& kind, const std::string& message,
                          const std::string& chain);

}  // namespace quirelle::app
