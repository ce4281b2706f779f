// Stand-ins for the HID control and the Bluetooth driver (libzrt_fake_devices.so),
// registered by the device tests. Each serves a recorded frame file and answers
// its queries from a scenario that the test sets through FakeDevices(), which the
// library exports under C linkage.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Unknown.h"

#include <string>

struct FakeHidScenario {
    bool device = true;        // Open finds an encoder
    std::string frames;        // the recorded byte stream Read serves
    bool endless = false;      // Read never runs dry
    LONG inputs = 4;
    LONG channels = 4;
    LONG map[16] = {0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    double offset[16] = {};
    float gain[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    LONG sensorType[16] = {};
    LONG bitmap = 0xF;
    std::string serial = "PV-00042";
    double volts = 3.7;
    HRESULT failGain = S_OK;      // a failing query answers its code
    HRESULT failOffset = S_OK;
    HRESULT failBattery = S_OK;
    // What the server did.
    int opens = 0, closes = 0, starts = 0;
};

struct FakeBluetoothScenario {
    HRESULT initialize = S_OK;
    bool device = true;        // Connect finds an encoder
    std::string frames;        // recorded Solvaris Flex frames, 25 bytes each
    int framesPerPoll = 2;
    LONG count = 10;           // the count each delivery claims
    std::string serial;        // empty: the query fails
    bool failSensorState = false;
    std::string deviceName;    // empty: the query fails
    LONG channels = 10;
    LONG timeoutPeriod = -1;   // negative: the query is not implemented
    // What the server did.
    std::string connectedName;
    int initializes = 0, starts = 0, stops = 0, disconnects = 0;
};

struct FakeDeviceScenarios {
    FakeHidScenario hid;
    FakeBluetoothScenario bluetooth;
};

// The scenarios of the loaded library; the test resets them with `= {}`.
extern "C" FakeDeviceScenarios* FakeDevices();
using FakeDevicesFn = FakeDeviceScenarios* (*)();

// The fakes' failure when there is no device.
inline constexpr HRESULT kFakeNoDevice = MakeHResult(0x80070037u);   // ERROR_DEV_NOT_EXIST
