// What the encoder shows during a road run: the encoder simulator's probe on skin
// (tools/zrt_simulator/ContactScript.h), contacts that each rise to a plateau and
// hold it, and presses of the probe button between them.
#pragma once

#include "tools/zrt_simulator/ContactScript.h"

namespace road {

using zrtsim::ContactScript;
using zrtsim::EncoderFrame;
using zrtsim::kOffSkinRaw;
using zrtsim::RawForReading;
using zrtsim::ScriptTiming;

}  // namespace road
