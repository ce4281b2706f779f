/*
 * Builds the text dumps of CZRTBase objects. Each dump has a begin line with the class name and
 * object address, a column header, one line per member and an end line. Every column is its text
 * plus one space, filled out to a fixed width.
 */
#include "encoder_server/core/ZRTBase.h"

#include "encoder_server/core/ZRTErrors.h"

#include <cstdio>

namespace {

std::string Address(const void* address) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", address);
    return buffer;
}

// Text of width or more characters is not cut, so a long member name pushes the value column to
// the right.
std::string Padded(std::string_view text, std::size_t width, char fill) {
    std::string out(text);
    out += ' ';
    if (out.size() < width)
        out.append(width - out.size(), fill);
    return out;
}

}  // namespace

CZRTBase::CZRTBase(std::string_view className) : m_szClassName(ZRTTruncate(className, 63)) {}

void CZRTBase::DumpBegin(std::string& text) const {
    text += "Begin class Dump " + m_szClassName + " @ " + Address(this) + "\n";
    text += Padded("Address", 20, ' ') + Padded("Type", 9, ' ') + Padded("Class members", 34, ' ') + "Value\n";
}

void CZRTBase::DumpEnd(std::string& text) const {
    text += "End class Dump " + m_szClassName + " @ " + Address(this) + "\n";
}

void CZRTBase::DumpMember(std::string& text, const void* address, std::string_view type, std::string_view name,
                          std::string_view value) {
    text += Padded(address != nullptr ? "(" + Address(address) + ")" : std::string(), 20, ' ');
    text += Padded(type, 9, ' ');
    text += Padded(name, 34, '.');
    text += value;
    text += '\n';
}
