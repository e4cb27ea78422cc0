// The machine a table was measured on, for the report's header.
#pragma once

#include <string>

struct MachineInfo {
    std::string cpu;      // "model name" of /proc/cpuinfo
    int cores = 0;        // processors online
    std::string kernel;   // uname -sr
    std::string date;     // UTC, when the table was made
};

MachineInfo read_machine_info();
