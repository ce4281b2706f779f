// A pseudo-terminal pair standing in for a serial line: the slave side is the
// "port" a program opens (map a port number to SlavePath() with MapCommPort), the
// master side is the device at the other end of the cable, driven by a test or a
// device simulator.
//
// Contract: the master is opened non-blocking and without becoming the
// controlling terminal. Write delivers every byte, waiting (up to timeoutMs in
// total) while the slave's input queue is full; Read returns what the slave side
// has sent so far, at most `max` bytes, waiting at most timeoutMs for the first.
// The pair disappears when the object goes (the slave's readers then see the line
// hang up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPseudoTerminal {
public:
    CPseudoTerminal();
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    bool Write(const void* bytes, std::size_t size, int timeoutMs = 5000);
    bool Write(const std::vector<std::uint8_t>& bytes, int timeoutMs = 5000) {
        return Write(bytes.data(), bytes.size(), timeoutMs);
    }
    std::vector<std::uint8_t> Read(std::size_t max = 4096, int timeoutMs = 0);
    void Close();

private:
    int m_master = -1;
    std::string m_slavePath;
};
