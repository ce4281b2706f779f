// CArchive: the framework's binary archive, over a block of bytes in memory. An
// archive either stores (appends to a byte string) or loads (reads a byte string
// from a position on); the classes that have an archive form write and read
// themselves through one Serialize(CArchive&) that asks IsStoring().
//
// Contract:
//  - Numbers are little-endian and as wide as their type: 8, 16 and 32-bit
//    integers, 4 and 8-byte IEEE floats.
//  - A string is a length prefix and its characters: one byte below 0xFF; else
//    0xFF and a 16-bit length below 0xFFFF; else 0xFF, 0xFFFF and a 32-bit length.
//    Storing writes the one-byte-character form (UTF-8 here). Loading also takes
//    the two-byte form (0xFF 0xFFFE before the length, then UTF-16LE characters,
//    turned into UTF-8, a lone surrogate into U+FFFD); a 64-bit length is refused.
//  - A date is its status (32-bit) and then its value (a double).
//  - Loading past the end sets endOfFile and leaves the value as it was. The first
//    failure sticks: later loads change nothing, and a class that finds bad data or
//    a version it does not know says so with SetError. A Serialize that loads reads
//    everything first and changes its object only when the archive is still good,
//    so a refused archive leaves the object as it was.
#pragma once

#include "platform/base/OleDateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CArchive {
public:
    // The causes of the framework's archive exceptions that can happen here.
    enum Error { none = 0, genericException = 1, endOfFile = 3, badSchema = 7 };

    // An archive that appends to `out`.
    static CArchive Storing(std::string& out) { return CArchive(&out, {}, 0); }
    // An archive that reads `in` (which must outlive it) from `pos` on.
    static CArchive Loading(std::string_view in, std::size_t pos = 0) { return CArchive(nullptr, in, pos); }

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_out != nullptr; }
    bool IsLoading() const { return m_out == nullptr; }

    Error GetError() const { return m_error; }
    bool Ok() const { return m_error == none; }
    // Records a failure unless one is recorded already.
    void SetError(Error error) {
        if (m_error == none)
            m_error = error;
    }

    // Loading: where the next read starts, and the bytes from there to the end.
    std::size_t GetPosition() const { return m_pos; }
    std::string_view Remaining() const { return m_in.substr(m_pos); }
    // Loading: moves past `count` bytes; endOfFile when fewer are left.
    void Skip(std::size_t count);

    // Raw bytes. Loading fills `data` only when all `size` bytes are there.
    void Write(const void* data, std::size_t size);
    bool Read(void* data, std::size_t size);

    CArchive& operator<<(std::uint8_t value) { return PutLittleEndian(value, 1); }
    CArchive& operator<<(std::uint16_t value) { return PutLittleEndian(value, 2); }
    CArchive& operator<<(std::int16_t value) { return PutLittleEndian(static_cast<std::uint16_t>(value), 2); }
    CArchive& operator<<(std::uint32_t value) { return PutLittleEndian(value, 4); }
    CArchive& operator<<(std::int32_t value) { return PutLittleEndian(static_cast<std::uint32_t>(value), 4); }
    CArchive& operator<<(float value);
    CArchive& operator<<(double value);
    CArchive& operator<<(const std::string& text);
    CArchive& operator<<(const COleDateTime& date);

    CArchive& operator>>(std::uint8_t& value);
    CArchive& operator>>(std::uint16_t& value);
    CArchive& operator>>(std::int16_t& value);
    CArchive& operator>>(std::uint32_t& value);
    CArchive& operator>>(std::int32_t& value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);
    CArchive& operator>>(std::string& text);
    CArchive& operator>>(COleDateTime& date);

private:
    CArchive(std::string* out, std::string_view in, std::size_t pos) : m_out(out), m_in(in), m_pos(pos) {}

    CArchive& PutLittleEndian(std::uint64_t value, int bytes);
    bool GetLittleEndian(std::uint64_t& value, std::size_t bytes);
    template <class Integer>
    CArchive& LoadInteger(Integer& value);
    // The length of the next string and whether its characters are two bytes wide.
    bool ReadLength(std::uint32_t& length, bool& wide);

    std::string* m_out;
    std::string_view m_in;
    std::size_t m_pos;
    Error m_error = none;
};
