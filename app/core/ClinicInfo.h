// CClinicInfo: the texts that describe the clinic, printed at the head of a session
// report. The session model owns one record and keeps it in section [Clinic] of the
// ini file; the clinic preference page edits the fields directly.
//
// Serialised form: the eleven texts in table order, each as an archive string
// (CArchive, platform/base/Archive.h: a length prefix, then the characters).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class CClinicInfo {
public:
    CClinicInfo();   // the bracketed placeholders below

    struct Field {
        std::string CClinicInfo::*member;
        const char* key;       // in section [Clinic]
        const char* initial;
    };
    // The eleven fields in their fixed order.
    static const std::array<Field, 11> kFields;

    // The field's text as the user filled it in; empty while it holds its bracketed
    // placeholder (a new install) or nothing but blanks. The placeholders stay in the
    // record, where the clinic page shows them as hints.
    std::string FilledText(std::string CClinicInfo::*member) const;

    // Appends the serialised record to `out`.
    void Serialize(std::string& out) const;
    // Reads a record from `in` at `pos` and moves `pos` past it; false (the record
    // and `pos` unchanged) when the data is cut short or not a record.
    bool Deserialize(std::string_view in, std::size_t& pos);

    std::string m_strCity;
    std::string m_strSlogan;      // the clinic page's "Description:"
    std::string m_strClinicName;
    std::string m_strAddress;
    std::string m_strState;
    std::string m_strZip;
    std::string m_strCountry;
    std::string m_strPhone;
    std::string m_strFax;
    std::string m_strEmail;
    std::string m_strWebsite;
};
