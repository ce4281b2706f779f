// What the encoder shows during a road run: the encoder simulator's probe on skin
// (tools/sim_common/ContactScript.h), contacts that each rise to a plateau and
// hold it, and presses of the probe button between them.
#pragma once

#include "tools/sim_common/ContactScript.h"

namespace road {

using zrtsim::ContactScript;
using zrtsim::EncoderFrame;
using zrtsim::kOffSkinRaw;
using zrtsim::RawForReading;
using zrtsim::ScriptTiming;

}  // namespace road
