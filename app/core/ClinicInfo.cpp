/*
 * Keeps the clinic texts as eleven string members driven by one table of member pointers. The
 * constructor fills each member with its placeholder, and FilledText compares against the same
 * table to hide untouched placeholders. Serialize and Deserialize both walk the table in order, so
 * the stored order is the table's row order.
 */
#include "app/core/ClinicInfo.h"

#include "platform/base/Archive.h"

#include <utility>

// Reordering rows changes the serialised order, and records written with the other order would
// then load into the wrong fields.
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

CClinicInfo::CClinicInfo() {
    for (const Field& field : kFields)
        this->*field.member = field.initial;
}

std::string CClinicInfo::FilledText(std::string CClinicInfo::*member) const {
    const std::string& text = this->*member;
    // A text of only blanks counts as empty; for example, " \t" gives npos here.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return {};
    // Only the field's own placeholder is hidden: "[city]" typed into the clinic name is returned
    // as it stands.
    for (const Field& field : kFields)
        if (field.member == member && text == field.initial)
            return {};
    return text;
}

void CClinicInfo::Serialize(std::string& out) const {
    CArchive archive = CArchive::Storing(out);
    for (const Field& field : kFields)
        archive << this->*field.member;
}

bool CClinicInfo::Deserialize(std::string_view in, std::size_t& pos) {
    CArchive archive = CArchive::Loading(in, pos);
    // Reads into temporaries first, so a short or broken read leaves every member as it was.
    std::array<std::string, kFields.size()> texts;
    for (std::string& text : texts)
        archive >> text;
    if (!archive.Ok())
        return false;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        this->*kFields[i].member = std::move(texts[i]);
    // pos moves only on success, so a failed read leaves it unchanged.
    pos = archive.GetPosition();
    return true;
}
