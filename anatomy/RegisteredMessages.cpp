/*
 * Defines each registered message number as a global constant, filled by RegisterWindowMessage
 * with its own name during static initialisation, before main runs.
 */
#include "anatomy/RegisteredMessages.h"

#include "platform/ui/WindowMessages.h"

// One translation unit, so the order of registration is the order of definition.
const UINT TovricEscMsg = RegisterWindowMessage("TovricEscMsg");
const UINT TovricSelChangeMsg = RegisterWindowMessage("TovricSelChangeMsg");
const UINT TovricNewSourceMsg = RegisterWindowMessage("TovricNewSourceMsg");
const UINT TovricNewItemMsg = RegisterWindowMessage("TovricNewItemMsg");
const UINT TovricDeleteItemMsg = RegisterWindowMessage("TovricDeleteItemMsg");
const UINT TovricAddPointMsg = RegisterWindowMessage("TovricAddPointMsg");
const UINT TovricPointEditMsg = RegisterWindowMessage("TovricPointEditMsg");
const UINT TovricMeridianSelectMsg = RegisterWindowMessage("TovricMeridianSelectMsg");
const UINT TovricPointHitMsg = RegisterWindowMessage("TovricPointHitMsg");
const UINT TovricPointSelectMsg = RegisterWindowMessage("TovricPointSelectMsg");
const UINT TovricSelectProtocolMsg = RegisterWindowMessage("TovricSelectProtocolMsg");
const UINT Tovric4DataLoadMessage = RegisterWindowMessage("Tovric4DataLoadMessage");
const UINT TovricTestSampleMsg = RegisterWindowMessage("TovricTestSampleMsg");
// These constants have dynamic initialisers, so they read zero until that initialisation has run.
// A static initialiser in another translation unit that reads one may see zero.
const UINT TovricTestSwitchMsg = RegisterWindowMessage("TovricTestSwitchMsg");

// Returns a constant; no system query is made.
bool IsWindowsNT() { return true; }
