// CZRTBase: the common base of the server's own classes (encoders, channels,
// sensors, decoders, protocols, transports, filters, timers): a class-name text
// that each constructor sets, and a text dump that derived classes extend.
//
// The dump layout, shared by every class:
//     Begin class Dump CZRTTimer @ 0x7ffd...
//     Address            Type     Class members .................. Value
//     (0x7ffd...)        T_LONG   m_liMilliseconds ............... 1000
//     End class Dump CZRTTimer @ 0x7ffd...
// The base class appends nothing: Dump answers the text unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CZRTBase {
public:
    CZRTBase() : CZRTBase("CZRTBase") {}
    virtual ~CZRTBase() = default;

    virtual std::string& Dump(std::string& text) const { return text; }
    const std::string& GetClassName() const { return m_szClassName; }

protected:
    // At most 63 characters are kept.
    explicit CZRTBase(std::string_view className);

    void DumpBegin(std::string& text) const;
    void DumpEnd(std::string& text) const;
    // One member line; `address` null for a computed value.
    static void DumpMember(std::string& text, const void* address, std::string_view type, std::string_view name,
                           std::string_view value);

private:
    std::string m_szClassName;
};
