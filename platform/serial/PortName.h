// Port names and the devices they stand for. A serial port is named as on the
// Windows, "COMn" or "\\.\COMn" (letters in any case, n from 1 to 256);
// the number names a device through one resolver that every program shares:
//
//   1. an explicit mapping in the ini file, section "SerialPorts", key "COMn",
//      value the device path ("COM3=/dev/ttyUSB0", or a pseudo-terminal in tests);
//   2. else /dev/ttyS<n-1>, the usual device of the n-th built-in port.
#pragma once

#include <string>

inline constexpr const char* kSerialPortsSection = "SerialPorts";
inline constexpr int kMaxCommPortNumber = 256;

// The port number of a name, or 0 when the text names no port.
int ParseCommPortName(const char* name);

// The device path of port `number` (1-256); empty for a number out of range.
std::string ResolveCommPortDevice(int number);

// Writes (or, with an empty device, removes) the ini mapping of port `number`.
bool MapCommPort(int number, const std::string& device);
