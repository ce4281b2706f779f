/*
 * Serializes double matrices into the bytes of a level-5 MAT-file. WriteMATFile writes the fixed
 * header and then one matrix element per ZRTMATMatrix. Each matrix element holds four sub-elements
 * (array flags, dimensions, name, real data), and each sub-element is built by PutElement and
 * padded to 8 bytes. Every number goes out byte by byte, low byte first, so the output does not
 * depend on the host's byte order. MakeFilterBank turns tap rows into a matrix in the
 * column-by-column order WriteMATFile expects, with the row order reversed.
 */
#include "encoder_server/tools/ZRTMATWriter.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

// Low byte first: 0x0000010E is appended as 0E 01 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Low half first, so the eight bytes as a whole come out little-endian.
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    PutU32(out, static_cast<std::uint32_t>(value));
    PutU32(out, static_cast<std::uint32_t>(value >> 32));
}

// Alignment is measured from the start of out, so it matches the file only because every buffer
// passed here begins at an 8-byte offset. An already aligned buffer gets no bytes.
void Pad(std::vector<std::uint8_t>& out) {
    while (out.size() % 8 != 0)
        out.push_back(0);
}

// The size field counts the data without padding. For example, a 5-character name gives an 8-byte
// tag, 5 data bytes and 3 zero bytes.
void PutElement(std::vector<std::uint8_t>& out, std::uint32_t type, const std::vector<std::uint8_t>& data) {
    PutU32(out, type);
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    Pad(out);
}

constexpr std::uint32_t kINT8 = 1, kINT32 = 5, kUINT32 = 6, kDOUBLE = 9, kMATRIX = 14;
constexpr std::uint32_t kDoubleClass = 6;

}  // namespace

std::vector<std::uint8_t> WriteMATFile(const std::string& description, const std::vector<ZRTMATMatrix>& matrices) {
    std::vector<std::uint8_t> out(description.begin(), description.begin() + std::min<std::size_t>(description.size(), 116));
    out.resize(116, ' ');
    out.resize(124, 0);   // no subsystem data
    out.insert(out.end(), {0x00, 0x01, 'I', 'M'});
    for (const ZRTMATMatrix& m : matrices) {
        // The product is taken in size_t so that large rows and columns cannot overflow int32. A
        // mismatch throws before this matrix adds anything, and the partly built output is
        // discarded.
        if (m.values.size() != static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.columns))
            throw std::invalid_argument("matrix " + m.name + ": values do not match its dimensions");
        std::vector<std::uint8_t> body, data;
        PutU32(data, kDoubleClass);
        PutU32(data, 0);
        PutElement(body, kUINT32, data);
        data.clear();
        PutU32(data, static_cast<std::uint32_t>(m.rows));
        PutU32(data, static_cast<std::uint32_t>(m.columns));
        PutElement(body, kINT32, data);
        // The name's bytes go in with no terminator.
        PutElement(body, kINT8, {m.name.begin(), m.name.end()});
        data.clear();
        // bit_cast keeps each double's exact bit pattern.
        for (double v : m.values)
            PutU64(data, std::bit_cast<std::uint64_t>(v));
        PutElement(body, kDOUBLE, data);
        // No Pad is needed after the body: every sub-element was already padded, so its size is a
        // multiple of 8.
        PutU32(out, kMATRIX);
        PutU32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// The rows are transposed into column-major storage in reverse order. For example, with rows
// {a0,a1},{b0,b1} the values become b0,a0,b1,a1. The column count comes from the first row. A
// shorter later row makes at() throw std::out_of_range, and extra taps in a longer row are
// dropped.
ZRTMATMatrix MakeFilterBank(const std::string& name, const std::vector<std::vector<double>>& rows) {
    ZRTMATMatrix m;
    m.name = name;
    m.rows = static_cast<std::int32_t>(rows.size());
    // An empty list gives a 0 x 0 matrix with no values.
    m.columns = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    for (std::int32_t c = 0; c < m.columns; ++c)
        for (std::int32_t stored = 0; stored < m.rows; ++stored)
            m.values.push_back(rows.at(static_cast<std::size_t>(m.rows - 1 - stored)).at(static_cast<std::size_t>(c)));
    return m;
}
