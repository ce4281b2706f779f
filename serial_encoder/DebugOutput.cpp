/*
 * Writes diagnostic text to standard error, but only when /proc/self/status shows a nonzero tracer
 * pid.
 */
#include "serial_encoder/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostlink {

namespace {

// The TracerPid line of /proc/self/status names the attached debugger, 0 when none.
bool DebuggerAttached() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

}  // namespace

void DebugOutput(const char* text) {
    // The check is made again on every call, so attaching or detaching a debugger takes effect at
    // the next line.
    if (DebuggerAttached())
        std::fprintf(stderr, "%s\n", text);
}

}  // namespace ostlink
