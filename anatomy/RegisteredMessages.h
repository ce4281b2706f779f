// The registered window messages of the main program. Each number is registered by
// its name when the program loads, before the application object starts, in the
// order below, so that every program of the product that registers the same name
// gets the same number. Most have no use in the main program; they are registered
// all the same so that the numbers of the others stay those of every other program.
#pragma once

#include "platform/base/Types.h"

extern const UINT TovricEscMsg;
extern const UINT TovricSelChangeMsg;
extern const UINT TovricNewSourceMsg;
extern const UINT TovricNewItemMsg;
extern const UINT TovricDeleteItemMsg;
extern const UINT TovricAddPointMsg;
extern const UINT TovricPointEditMsg;
extern const UINT TovricMeridianSelectMsg;
extern const UINT TovricPointHitMsg;
extern const UINT TovricPointSelectMsg;
// lParam: the protocol the main frame is to select.
extern const UINT TovricSelectProtocolMsg;
extern const UINT Tovric4DataLoadMessage;
// wParam: one raw reading for the encoder device object.
extern const UINT TovricTestSampleMsg;
// A press of the probe's switch for the encoder device object.
extern const UINT TovricTestSwitchMsg;

// Whether the system is of the NT family. Every system this program runs on gives
// the answers the NT family gives (the trace-sound page asks), so always true.
bool IsWindowsNT();
