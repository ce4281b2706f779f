// A serial line seen at the bit level, so that an encoder can be heard at a
// speed other than its own the way a real port hears it.
//
// CSerialLine is what the encoder drives: idle at mark (high); each byte a start
// bit (space), eight data bits from bit 0, and a stop bit (mark), at the sender's
// bit time. Bytes queue behind each other; times are seconds from the line's
// start.
//
// CUartReceiver is the port at the other end: it waits for a space, takes it as
// a start bit, and samples every bit 9/16 of its own bit time after the bit's
// start (the receiver notices the edge a little late, as a real UART does; the
// start bit must still read as space there, else it was a glitch). The stop
// bit is sampled too; a byte whose stop bit reads as space (a framing error) is
// still delivered as sampled, as a raw Linux terminal delivers it, and the search
// for the next start goes on from that sample. At the sender's own speed every
// byte arrives unchanged; at another speed what arrives is what a port set to
// the wrong speed reads.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace encsim {

class CSerialLine {
public:
    // Queues bytes at `baud`, the first starting at `at` or when the line is free,
    // whichever is later; returns the time the last one ends.
    double Send(const std::uint8_t* bytes, std::size_t count, int baud, double at);
    double FreeAt() const { return m_freeAt; }

    // The level at time t: true for mark. Before the first byte and between bytes
    // the line is at mark.
    bool Level(double t) const;
    // The earliest time in [from, until) at which the line is at space, or -1.
    double FirstSpace(double from, double until) const;
    // Forgets the bytes that ended before `before`.
    void Forget(double before);

private:
    struct Frame {
        double start;
        double bitTime;
        std::uint8_t byte;
        double End() const { return start + 10 * bitTime; }
        bool Mark(int cell) const {
            if (cell == 0)
                return false;
            if (cell == 9)
                return true;
            return ((byte >> (cell - 1)) & 1) != 0;
        }
    };
    // The first frame that ends after t.
    std::size_t FrameAfter(double t) const;

    std::deque<Frame> m_frames;
    double m_freeAt = 0;
};

class CUartReceiver {
public:
    CUartReceiver(int baud, double from) : m_bitTime(1.0 / baud), m_searchFrom(from) {}

    // Receives every byte whose stop bit has been sampled by `now`.
    void Receive(const CSerialLine& line, double now, std::vector<std::uint8_t>* out);
    // Where the receiver will look for the next start bit; the line may forget
    // what lies before it.
    double SearchFrom() const { return m_searchFrom; }

private:
    double SampleTime(double start, int cell) const { return start + (cell + 9.0 / 16.0) * m_bitTime; }

    double m_bitTime;
    double m_searchFrom;
};

}  // namespace encsim
