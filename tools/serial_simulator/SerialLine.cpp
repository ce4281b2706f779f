/*
 * CSerialLine records the sent bytes as time-ordered frames and answers the line level at any
 * moment by binary search; CUartReceiver resumes from where it stopped, finding start bits with
 * FirstSpace and sampling them with Level.
 */
#include "tools/serial_simulator/SerialLine.h"

#include <algorithm>

namespace encsim {

double CSerialLine::Send(const std::uint8_t* bytes, std::size_t count, int baud, double at) {
    const double bitTime = 1.0 / baud;
    // Starting no earlier than m_freeAt keeps frames back to back and in order, which the
    // upper_bound in FrameAfter relies on.
    double start = std::max(at, m_freeAt);
    for (std::size_t i = 0; i < count; ++i) {
        m_frames.push_back({start, bitTime, bytes[i]});
        start += 10 * bitTime;
    }
    m_freeAt = std::max(m_freeAt, start);
    return start;
}

std::size_t CSerialLine::FrameAfter(double t) const {
    auto it = std::upper_bound(m_frames.begin(), m_frames.end(), t,
                               [](double time, const Frame& f) { return time < f.End(); });
    return static_cast<std::size_t>(it - m_frames.begin());
}

bool CSerialLine::Level(double t) const {
    std::size_t i = FrameAfter(t);
    if (i == m_frames.size() || t < m_frames[i].start)
        return true;
    const Frame& f = m_frames[i];
    int cell = static_cast<int>((t - f.start) / f.bitTime);
    // The min keeps the cell on the stop bit if rounding gives 10 at a frame's very end.
    return f.Mark(std::min(cell, 9));
}

double CSerialLine::FirstSpace(double from, double until) const {
    for (std::size_t i = FrameAfter(from); i < m_frames.size(); ++i) {
        const Frame& f = m_frames[i];
        if (f.start >= until)
            break;
        // Cell 9, the stop bit, is always mark, so only cells 0-8 can be space.
        for (int cell = 0; cell < 9; ++cell) {
            const double cellStart = f.start + cell * f.bitTime;
            const double cellEnd = cellStart + f.bitTime;
            if (cellEnd <= from || f.Mark(cell))
                continue;
            const double t = std::max(from, cellStart);
            return t < until ? t : -1;
        }
    }
    return -1;
}

void CSerialLine::Forget(double before) {
    // Because frames are ordered, popping from the front removes every frame that ended earlier.
    while (!m_frames.empty() && m_frames.front().End() < before)
        m_frames.pop_front();
}

void CUartReceiver::Receive(const CSerialLine& line, double now, std::vector<std::uint8_t>* out) {
    for (;;) {
        const double start = line.FirstSpace(m_searchFrom, now);
        if (start < 0) {
            // Nothing but mark up to now: no start bit can begin before it.
            m_searchFrom = std::max(m_searchFrom, now);
            return;
        }
        if (SampleTime(start, 9) > now) {
            m_searchFrom = start;   // the byte is still arriving
            return;
        }
        if (line.Level(SampleTime(start, 0))) {
            m_searchFrom = SampleTime(start, 0);   // a glitch, not a start bit
            continue;
        }
        unsigned byte = 0;
        // Data bit k is sampled at start + (k + 1 + 9/16) bit times, least significant bit first.
        for (int bit = 0; bit < 8; ++bit)
            if (line.Level(SampleTime(start, bit + 1)))
                byte |= 1u << bit;
        out->push_back(static_cast<std::uint8_t>(byte));
        // The stop bit is not checked: if it reads as space, the next search starts on that space,
        // so 0x00 sent at 19200 and heard at 38400 yields 0x00 and then 0x80.
        m_searchFrom = SampleTime(start, 9);
    }
}

}  // namespace encsim
