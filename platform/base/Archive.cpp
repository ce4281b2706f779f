/*
 * Serializes numbers, strings and dates to and from a byte block in the little-endian,
 * length-prefixed layout that Archive.h describes. Storing appends to the string behind m_out,
 * while loading reads m_in from m_pos on. Every load goes through Read, which checks the error
 * slot first, so once one read fails every later load leaves its target untouched. Strings and
 * dates are built from the integer and float operators, so they share the same bounds checks and
 * the same sticky error.
 */
#include "platform/base/Archive.h"

#include "platform/base/Utf8.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kByteLengthEnd = 0xFF;       // a one-byte length is below this
constexpr std::uint32_t kWordLengthEnd = 0xFFFF;     // a 16-bit length is below this
constexpr std::uint32_t kWideMarker = 0xFFFE;        // two-byte characters follow
constexpr std::uint32_t kLongLengthMarker = 0xFFFFFFFF;   // a 64-bit length follows

}  // namespace

// m_pos never passes m_in.size(), so the subtraction cannot wrap. Comparing what is left with
// count avoids the overflow that m_pos + count could cause.
void CArchive::Skip(std::size_t count) {
    if (!Ok())
        return;
    if (m_in.size() - m_pos < count) {
        SetError(endOfFile);
        return;
    }
    m_pos += count;
}

void CArchive::Write(const void* data, std::size_t size) {
    if (IsStoring() && size > 0)
        m_out->append(static_cast<const char*>(data), size);
}

bool CArchive::Read(void* data, std::size_t size) {
    // Reading from a storing archive is a misuse. It records genericException, and the Ok check
    // below then refuses the read.
    if (IsStoring())
        SetError(genericException);
    if (!Ok())
        return false;
    if (m_in.size() - m_pos < size) {
        SetError(endOfFile);
        return false;
    }
    if (size > 0)
        std::memcpy(data, m_in.data() + m_pos, size);
    m_pos += size;
    return true;
}

CArchive& CArchive::PutLittleEndian(std::uint64_t value, int bytes) {
    if (IsStoring())
        for (int i = 0; i < bytes; ++i)
            m_out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
}

// Callers ask for at most 8 bytes, the size of raw. Bytes are put together lowest first, so the
// input 0x34 0x12 gives 0x1234.
bool CArchive::GetLittleEndian(std::uint64_t& value, std::size_t bytes) {
    unsigned char raw[8] = {};
    if (!Read(raw, bytes))
        return false;
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
    return true;
}

CArchive& CArchive::operator<<(float value) { return PutLittleEndian(std::bit_cast<std::uint32_t>(value), 4); }
CArchive& CArchive::operator<<(double value) { return PutLittleEndian(std::bit_cast<std::uint64_t>(value), 8); }

CArchive& CArchive::operator<<(const std::string& text) {
    const std::size_t n = text.size();
    // A 300-byte text is stored as 0xFF and then the 16-bit length 0x2C 0x01. A 254-byte text gets
    // a single length byte, and a text of exactly 255 bytes already needs the 0xFF form.
    if (n < kByteLengthEnd) {
        *this << static_cast<std::uint8_t>(n);
    } else if (n < kWordLengthEnd) {
        *this << static_cast<std::uint8_t>(kByteLengthEnd) << static_cast<std::uint16_t>(n);
    } else {
        // Texts here stay far below 4 GB.
        *this << static_cast<std::uint8_t>(kByteLengthEnd) << static_cast<std::uint16_t>(kWordLengthEnd)
              << static_cast<std::uint32_t>(n);
    }
    Write(text.data(), n);
    return *this;
}

CArchive& CArchive::operator<<(const COleDateTime& date) {
    return *this << static_cast<std::int32_t>(date.m_status) << date.m_dt;
}

// The value is put back together unsigned and then cast to the target type. For an int16_t, the
// bytes 0xFF 0xFF give 0xFFFF, which becomes -1. On failure the value keeps its old contents.
template <class Integer>
CArchive& CArchive::LoadInteger(Integer& value) {
    std::uint64_t raw = 0;
    if (GetLittleEndian(raw, sizeof(Integer)))
        value = static_cast<Integer>(raw);
    return *this;
}

CArchive& CArchive::operator>>(std::uint8_t& value) { return LoadInteger(value); }
CArchive& CArchive::operator>>(std::uint16_t& value) { return LoadInteger(value); }
CArchive& CArchive::operator>>(std::int16_t& value) { return LoadInteger(value); }
CArchive& CArchive::operator>>(std::uint32_t& value) { return LoadInteger(value); }
CArchive& CArchive::operator>>(std::int32_t& value) { return LoadInteger(value); }

CArchive& CArchive::operator>>(float& value) {
    std::uint64_t raw = 0;
    if (GetLittleEndian(raw, 4))
        value = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    return *this;
}

CArchive& CArchive::operator>>(double& value) {
    std::uint64_t raw = 0;
    if (GetLittleEndian(raw, 8))
        value = std::bit_cast<double>(raw);
    return *this;
}

// Trace of the bytes FF FE FF 05. The first byte is 0xFF, so a word follows. The word is 0xFFFE,
// so wide is set and the length starts over. The next byte is 0x05, below 0xFF, so the length is 5
// and 10 bytes of UTF-16 follow.
bool CArchive::ReadLength(std::uint32_t& length, bool& wide) {
    wide = false;
    std::uint8_t byte = 0;
    if (!(*this >> byte).Ok())
        return false;
    if (byte < kByteLengthEnd)
        return length = byte, true;
    std::uint16_t word = 0;
    if (!(*this >> word).Ok())
        return false;
    if (word == kWideMarker) {   // the two-byte form; the real length follows
        wide = true;
        if (!(*this >> byte).Ok())
            return false;
        if (byte < kByteLengthEnd)
            return length = byte, true;
        if (!(*this >> word).Ok())
            return false;
    }
    if (word < kWordLengthEnd)
        return length = word, true;
    std::uint32_t dword = 0;
    if (!(*this >> dword).Ok())
        return false;
    if (dword == kLongLengthMarker) {   // a 64-bit length: no text here is that long
        SetError(genericException);
        return false;
    }
    return length = dword, true;
}

CArchive& CArchive::operator>>(std::string& text) {
    std::uint32_t length = 0;
    bool wide = false;
    if (!ReadLength(length, wide))
        return *this;
    const std::size_t bytes = static_cast<std::size_t>(length) * (wide ? 2 : 1);
    // This is checked before substr, so a length larger than the data sets endOfFile instead of
    // returning a short view.
    if (m_in.size() - m_pos < bytes) {
        SetError(endOfFile);
        return *this;
    }
    const std::string_view raw = m_in.substr(m_pos, bytes);
    m_pos += bytes;
    if (!wide) {
        text.assign(raw);
        return *this;
    }
    // Each pair of bytes is a UTF-16LE code unit, low byte first.
    std::u16string units(length, u'\0');
    for (std::size_t i = 0; i < length; ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                         (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    std::string utf8;
    // The loop has no step of its own: i moves forward only through DecodeUtf16.
    for (std::size_t i = 0; i < units.size();) {
        char32_t c = 0;
        if (!DecodeUtf16(units, i, c))
            c = 0xFFFD;   // a lone surrogate
        AppendUtf8(utf8, c);
    }
    text = std::move(utf8);
    return *this;
}

CArchive& CArchive::operator>>(COleDateTime& date) {
    std::int32_t status = 0;
    double value = 0.0;
    if (!(*this >> status >> value).Ok())
        return *this;
    // A status outside the enum's range is refused. Both fields are read before the date is
    // changed, so a failed or refused load leaves it as it was.
    if (status < COleDateTime::valid || status > COleDateTime::null) {
        SetError(genericException);
        return *this;
    }
    date.m_dt = value;
    date.m_status = static_cast<COleDateTime::DateTimeStatus>(status);
    return *this;
}
