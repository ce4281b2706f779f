// CDBValue: one value to hand to the database, as a statement parameter or as a
// column of a row to insert or update: NULL, an integer, a floating value (dates
// are OLE automation dates, doubles), UTF-8 text, bytes, or "ignore" - the status
// that leaves a column out of an insert or update so the database supplies it
// (an autonumber key, a column default).
//
// A value read by CCommand::GetStoredValue is also the stored value itself, and a
// statement binds that in its place: the same type and the same bytes, a text in
// the file's own encoding (UTF-8 or UTF-16), whether or not it is valid text. So
// `column IS ?` finds exactly the rows that still hold what was read, in any text
// encoding and column affinity, with nothing rebuilt from what the program made
// of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3_value;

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
    // The stored value, when this one was read as stored; null otherwise.
    const sqlite3_value* GetStored() const { return m_stored.get(); }
    // `value` (as read) kept with the stored value it was read from.
    static CDBValue AsStored(CDBValue value, std::shared_ptr<const sqlite3_value> stored) {
        value.m_stored = std::move(stored);
        return value;
    }

private:
    explicit CDBValue(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::Null;
    std::int64_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
    std::vector<std::uint8_t> m_blob;
    std::shared_ptr<const sqlite3_value> m_stored;
};
