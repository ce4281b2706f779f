// A FIFO with a reader, standing in for a device that only takes bytes (a printer
// port): a program writes to the FIFO's path as to the device, and the test reads
// back what arrived.
#pragma once

#include <string>

namespace tovtest {

class FifoDevice {
public:
    // Makes the FIFO at `path` (which must not exist) and opens its reading end.
    explicit FifoDevice(std::string path);
    ~FifoDevice();
    FifoDevice(const FifoDevice&) = delete;
    FifoDevice& operator=(const FifoDevice&) = delete;

    const std::string& Path() const { return m_path; }
    bool IsOpen() const { return m_fd >= 0; }
    // Everything written since the last call; what a writer wrote before it closed
    // stays in the FIFO until read.
    std::string Take();

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace tovtest
