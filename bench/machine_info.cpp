// CPU model, core count, kernel and date.
#include "machine_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

namespace {

// Collects processor, kernel and time details for a report header. The model is the text after the
// colon in the first "model name" line of /proc/cpuinfo, or "unknown" when there is no such line
// or nothing follows the colon.
std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string("unknown") : line.substr(start);
    }
    return "unknown";
}

}  // namespace

MachineInfo read_machine_info() {
    MachineInfo info;
    info.cpu = cpu_model();
    info.cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    utsname u;
    // If uname fails, kernel stays an empty string and the rest is still filled in.
    if (uname(&u) == 0) info.kernel = std::string(u.sysname) + " " + u.release;
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);
    info.date = date;
    return info;
}
