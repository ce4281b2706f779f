// The system's I/O ports through ioperm, inb and outb (x86 only; elsewhere every
// request is refused), and the process-wide backend slot. Ranges once granted are
// remembered so that a device driven one register at a time costs one system call
// per range, not one per access.
#include "platform/serial/IoPorts.h"

#include <atomic>
#include <bitset>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TOVRIC_HAVE_PORT_IO 1
#endif

namespace {

constexpr unsigned kPortCount = 0x10000;

class CSystemIoPorts final : public IIoPorts {
public:
    bool Acquire(unsigned first, unsigned count) override {
        if (count == 0 || first >= kPortCount || count > kPortCount - first)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        bool all = true;
        for (unsigned p = first; p < first + count; ++p)
            all = all && m_granted.test(p);
        if (all)
            return true;
#ifdef TOVRIC_HAVE_PORT_IO
        // ioperm covers the ports below 0x400 only; the rest would need iopl.
        if (first + count > 0x400 || ::ioperm(first, count, 1) != 0)
            return false;
        for (unsigned p = first; p < first + count; ++p)
            m_granted.set(p);
        return true;
#else
        return false;
#endif
    }

    std::uint8_t In(unsigned port) override {
#ifdef TOVRIC_HAVE_PORT_IO
        if (Granted(port))
            return ::inb(static_cast<unsigned short>(port));
#endif
        (void)port;
        return 0xFF;   // what a bus without a device answers
    }

    void Out(unsigned port, std::uint8_t value) override {
#ifdef TOVRIC_HAVE_PORT_IO
        if (Granted(port))
            ::outb(value, static_cast<unsigned short>(port));
#endif
        (void)port;
        (void)value;
    }

private:
    bool Granted(unsigned port) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return port < kPortCount && m_granted.test(port);
    }

    std::mutex m_mutex;
    std::bitset<kPortCount> m_granted;
};

std::atomic<IIoPorts*> g_installed{nullptr};

IIoPorts& SystemIoPorts() {
    static CSystemIoPorts ports;
    return ports;
}

}  // namespace

IIoPorts& GetIoPorts() {
    IIoPorts* installed = g_installed.load();
    return installed ? *installed : SystemIoPorts();
}

IIoPorts* SetIoPorts(IIoPorts* ports) { return g_installed.exchange(ports); }
