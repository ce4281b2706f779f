// Port names and the devices they stand for. A serial port is named as on the
// Windows, "COMn" or "\\.\COMn" (letters in any case, n from 1 to 256);
// the number names a device through one resolver that every program shares:
//
//   1. the mapping a running process made with MapCommPort (a simulator, or a
//      test), for as long as that process lives;
//   2. else an explicit mapping in the ini file, section "SerialPorts", key
//      "COMn", value the device path ("COM3=/dev/ttyUSB0"); a mapping there that
//      names a pseudo-terminal is passed over: pseudo-terminals are numbered
//      afresh as they come and go, so such a line, left by a process that ended,
//      would name whatever terminal has that number now;
//   3. else /dev/ttyS<n-1>, the usual device of the n-th built-in port.
#pragma once

#include <string>

inline constexpr const char* kSerialPortsSection = "SerialPorts";
inline constexpr int kMaxCommPortNumber = 256;

// The port number of a name, or 0 when the text names no port.
int ParseCommPortName(const char* name);

// The device path of port `number` (1-256); empty for a number out of range.
std::string ResolveCommPortDevice(int number);

// Maps port `number` to `device` for as long as the calling process lives (with an
// empty device, takes its mapping back). The mapping is a file
// "tovric-COM<n>.port" of the user's private runtime folder naming the process
// (its id and start time) and the device; the resolver passes over a mapping whose
// process has ended, so one that was killed before it could take its mapping back
// leaves nothing that is opened. False when the number is out of range or the file
// cannot be written.
bool MapCommPort(int number, const std::string& device);
