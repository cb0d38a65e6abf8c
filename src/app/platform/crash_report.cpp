// The failure report both platform halves of the last-chance handler write.

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "appdir.h"
#include "platform/crash.h"

namespace quirelle::app {

namespace {

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    char buf[32] = "?";
    // The program is ending on this thread; gmtime's shared buffer is not contended.
    if (const std::tm* tm = std::gmtime(&now))
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", tm);
    return buf;
}

}  // namespace

void write_failure_report(const std::string& kind, const std::string& message,
                          const std::string& chain) {
    std::ostringstream r;
    r << "==== " << utc_now() << "  Quirelle failure\n"
      << "kind: " << kind << "\n"
      << "message: " << message << "\n"
      << "call chain (innermost first):\n"
      << chain << "\n";
    const std::string text = r.str();
    try {
        std::ofstream log(quirelle::store::ERROR_LOG(), std::ios::app | std::ios::binary);
        if (log) log << text;
    } catch (...) {
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace quirelle::app
