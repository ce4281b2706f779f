// The slave side of a pseudo-terminal opened as a program opens a serial port (raw,
// at a given speed), for the tests that listen to a device simulator on one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>
#include <vector>

namespace tovtest {

class SlavePort {
public:
    explicit SlavePort(const std::string& path);
    ~SlavePort();
    SlavePort(const SlavePort&) = delete;
    SlavePort& operator=(const SlavePort&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Raw at this speed, with what arrived before thrown away.
    void SetSpeed(speed_t speed);
    // What arrives until `enough` holds for all of it (or a bound only a hang reaches).
    std::vector<std::uint8_t> ReadUntil(const std::function<bool(const std::vector<std::uint8_t>&)>& enough);
    void Write(const std::vector<std::uint8_t>& bytes);

private:
    int m_fd;
};

}  // namespace tovtest
