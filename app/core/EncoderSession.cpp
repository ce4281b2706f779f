/*
 * Holds the process's single encoder device pointer behind plain set and get calls, and picks the
 * text shown when the device failed to start.
 */
#include "app/core/EncoderSession.h"

namespace {
IEncoderDevice* g_encoderDevice = nullptr;
}

IEncoderDevice* GetEncoderDevice() { return g_encoderDevice; }

void SetEncoderDevice(IEncoderDevice* device) { g_encoderDevice = device; }

std::string EncoderNotDetectedText(const IEncoderDevice& device, const std::string& notDetected) {
    std::string text = device.GetOpenFailureText();
    return text.empty() ? notDetected : text;
}
