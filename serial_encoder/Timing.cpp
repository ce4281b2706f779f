#include "serial_encoder/Timing.h"

#include "platform/base/Clock.h"

namespace ostlink {

void WaitMilliseconds(unsigned ms) { GetClock().Sleep(ms); }

}  // namespace ostlink
