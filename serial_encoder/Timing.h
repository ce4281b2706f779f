// The library's fixed waits (50 ms while a port opens and closes). They go
// through the system clock seam, so tests holding a manual clock do not wait.
#pragma once

namespace ostlink {

void WaitMilliseconds(unsigned ms);

}  // namespace ostlink
