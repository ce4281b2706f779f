// CDBValue: one value to hand to the database, as a statement parameter or as a
// column of a row to insert or update: NULL, an integer, a floating value (dates
// are OLE automation dates, doubles), UTF-8 text, bytes, or "ignore" - the status
// that leaves a column out of an insert or update so the database supplies it
// (an autonumber key, a column default).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDBValue {
public:
    enum class Kind { Null, Integer, Real, Text, Blob, Ignore };

    CDBValue() = default;  // NULL
    static CDBValue Null() { return CDBValue(); }
    static CDBValue Integer(std::int64_t v) { CDBValue r(Kind::Integer); r.m_integer = v; return r; }
    static CDBValue Real(double v) { CDBValue r(Kind::Real); r.m_real = v; return r; }
    static CDBValue Text(std::string v) { CDBValue r(Kind::Text); r.m_text = std::move(v); return r; }
    static CDBValue Blob(std::vector<std::uint8_t> v) { CDBValue r(Kind::Blob); r.m_blob = std::move(v); return r; }
    static CDBValue Ignore() { return CDBValue(Kind::Ignore); }

    Kind GetKind() const { return m_kind; }
    std::int64_t GetInteger() const { return m_integer; }
    double GetReal() const { return m_real; }
    const std::string& GetText() const { return m_text; }
    const std::vector<std::uint8_t>& GetBlob() const { return m_blob; }

private:
    explicit CDBValue(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::Null;
    std::int64_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
    std::vector<std::uint8_t> m_blob;
};
