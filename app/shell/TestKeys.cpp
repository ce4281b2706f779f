/*
 * Keeps the process-wide test-key flag; the setter returns the old value so callers can restore
 * it.
 */
#include "app/shell/TestKeys.h"

namespace {
bool g_testKeys = false;
}

bool EnableTestKeys(bool enable) {
    const bool previous = g_testKeys;
    g_testKeys = enable;
    return previous;
}

bool AreTestKeysEnabled() { return g_testKeys; }
