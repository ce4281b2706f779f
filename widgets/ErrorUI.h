// The error box for a result code: the caller's text with the system's text for the
// code below it in square brackets.
#pragma once

#include "platform/base/Types.h"

#include <string>

// Shows caption + "\n[" + system text + "]" with the error icon and an OK button.
// Shows nothing for code 0 or for a code that has no system text.
void ErrorUI(HRESULT code, const std::string& caption);

// The text ErrorUI shows, or empty when it shows nothing.
std::string ComposeErrorUIText(HRESULT code, const std::string& caption);
