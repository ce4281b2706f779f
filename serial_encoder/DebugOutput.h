// Diagnostic lines for a developer watching the library under a debugger. They go
// to standard error only while a debugger (a tracer) is attached to the process,
// and nowhere otherwise, so a program in use never prints them.
#pragma once

namespace ostlink {

void DebugOutput(const char* text);

}  // namespace ostlink
