/*
 * Stores a clinic's eleven contact texts and writes them to, or reads them from, a length-prefixed
 * string archive. kFields ties each member to its placeholder text, and its order is the order of
 * the strings in the archive. Serialize writes each text in the narrow form. Deserialize also
 * accepts two-byte UTF-16 strings, which it converts to UTF-8. It reads all eleven strings before
 * it changes anything, so a short or malformed archive leaves the object and the read position as
 * they were.
 */
#include "app/shell/ClinicInfo.h"

#include "platform/base/Utf8.h"

#include <cstdint>
#include <optional>

// The row order fixes the archive layout. Serialize and Deserialize both walk this table by index,
// so reordering, adding or removing a row breaks every existing archive.
const std::array<CClinicInfo::Field, 11> CClinicInfo::kFields = {{
    {&CClinicInfo::m_strCity, "City", "[city]"},
    {&CClinicInfo::m_strSlogan, "Intro", "[slogan]"},
    {&CClinicInfo::m_strClinicName, "Clinic", "[clinic name]"},
    {&CClinicInfo::m_strAddress, "Address", "[address]"},
    {&CClinicInfo::m_strState, "State", "[state/province]"},
    {&CClinicInfo::m_strZip, "Zip", "[zip/code]"},
    {&CClinicInfo::m_strCountry, "Country", "[country]"},
    {&CClinicInfo::m_strPhone, "Phone", "[phone]"},
    {&CClinicInfo::m_strFax, "Fax", "[fax]"},
    {&CClinicInfo::m_strEmail, "Email", "[email]"},
    {&CClinicInfo::m_strWebsite, "Website", "[website]"},
}};

namespace {

// Writes the low `bytes` bytes of value, least significant first; for example 0x012C with bytes 2
// gives 2C 01.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The length prefix grows in steps: below 255 it is one byte; otherwise 0xFF and then a two-byte
// length; from 0xFFFF upward it is 0xFF, 0xFFFF and a four-byte length. A 300-byte text gives FF
// 2C 01 and then the text, and a 255-byte text already takes the two-byte form.
void WriteArchiveString(std::string& out, const std::string& text) {
    const std::size_t n = text.size();
    if (n < 0xFF) {
        PutLittleEndian(out, static_cast<std::uint32_t>(n), 1);
    } else if (n < 0xFFFF) {
        PutLittleEndian(out, 0xFF, 1);
        PutLittleEndian(out, static_cast<std::uint32_t>(n), 2);
    } else {
        PutLittleEndian(out, 0xFF, 1);
        PutLittleEndian(out, 0xFFFF, 2);
        PutLittleEndian(out, static_cast<std::uint32_t>(n), 4);   // texts stay far below 4 GB
    }
    out += text;
}

// A cursor over the archive that moves forward only after a successful read. m_in is a view, so
// the caller's buffer must outlive the reader.
class Reader {
public:
    Reader(std::string_view in, std::size_t pos) : m_in(in), m_pos(pos) {}

    // The first test keeps the subtraction from wrapping when the position has run past the end.
    // Bytes are cast to unsigned char before shifting so that high bytes do not sign-extend.
    std::optional<std::uint32_t> Get(int bytes) {
        if (m_pos > m_in.size() || m_in.size() - m_pos < static_cast<std::size_t>(bytes))
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_in[m_pos + i])) << (8 * i);
        m_pos += static_cast<std::size_t>(bytes);
        return value;
    }

    // Length and character size of the next string.
    bool Length(std::uint32_t& length, bool& wide) {
        wide = false;
        auto b = Get(1);
        if (!b)
            return false;
        if (*b < 0xFF)
            return length = *b, true;
        auto w = Get(2);
        if (!w)
            return false;
        // 0xFFFE after the 0xFF marker flags a two-byte-character string, and its character count
        // is then read again in the same one, two or four byte steps.
        if (*w == 0xFFFE) {   // the two-byte form; the real length follows
            wide = true;
            b = Get(1);
            if (!b)
                return false;
            if (*b < 0xFF)
                return length = *b, true;
            w = Get(2);
            if (!w)
                return false;
        }
        if (*w < 0xFFFF)
            return length = *w, true;
        auto d = Get(4);
        if (!d || *d == 0xFFFFFFFF)   // a 64-bit length: no text of ours is that long
            return false;
        return length = *d, true;
    }

    bool String(std::string& text) {
        std::uint32_t length = 0;
        bool wide = false;
        if (!Length(length, wide))
            return false;
        // The byte count doubles for wide strings, so 5 wide characters need 10 bytes. m_pos
        // cannot exceed the size here, because Length read through Get.
        const std::size_t bytes = static_cast<std::size_t>(length) * (wide ? 2 : 1);
        if (m_in.size() - m_pos < bytes)
            return false;
        if (!wide) {
            text.assign(m_in.substr(m_pos, bytes));
        } else {
            text.clear();
            for (std::size_t i = 0; i < length; ++i) {
                char32_t c = Unit(i);
                // A high surrogate followed by a low one becomes one code point. For example,
                // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i skips
                // the low unit already used.
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && Unit(i + 1) >= 0xDC00 && Unit(i + 1) < 0xE000)
                    c = 0x10000 + ((c - 0xD800) << 10) + (Unit(++i) - 0xDC00);
                else if (c >= 0xD800 && c < 0xE000)
                    c = 0xFFFD;   // a lone surrogate
                AppendUtf8(text, c);
            }
        }
        // m_pos moves only after the loop, because Unit indexes from the start of the string's
        // data.
        m_pos += bytes;
        return true;
    }

    std::size_t Position() const { return m_pos; }

private:
    // Reads the i-th little-endian UTF-16 unit of the string that starts at m_pos. String's size
    // check keeps it in bounds.
    char32_t Unit(std::size_t i) const {
        const auto lo = static_cast<unsigned char>(m_in[m_pos + 2 * i]);
        const auto hi = static_cast<unsigned char>(m_in[m_pos + 2 * i + 1]);
        return static_cast<char32_t>(lo | (hi << 8));
    }

    std::string_view m_in;
    std::size_t m_pos;
};

}  // namespace

// A new object shows each field's bracketed placeholder until real values are read.
CClinicInfo::CClinicInfo() {
    for (const Field& field : kFields)
        this->*field.member = field.initial;
}

// Appends to `out` without clearing it, so several objects can share one buffer.
void CClinicInfo::Serialize(std::string& out) const {
    for (const Field& field : kFields)
        WriteArchiveString(out, this->*field.member);
}

// Reads from `pos` in `in`. On success the members take the eleven texts and `pos` moves past
// them. On any failure both are left unchanged.
bool CClinicInfo::Deserialize(std::string_view in, std::size_t& pos) {
    Reader reader(in, pos);
    std::array<std::string, kFields.size()> texts;
    for (std::string& text : texts)
        if (!reader.String(text))
            return false;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        this->*kFields[i].member = std::move(texts[i]);
    pos = reader.Position();
    return true;
}
