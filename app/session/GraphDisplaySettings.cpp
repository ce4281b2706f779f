/*
 * Loads and stores the display settings through the ini preference helpers by walking one shared
 * key table. Because both directions use that table, reading and writing visit the same 20 keys in
 * the same order. Each table entry points at either an int field or a colour field of this object.
 */
#include "app/session/GraphDisplaySettings.h"

#include "platform/ui/Feedback.h"

CGraphDisplaySettings::CGraphDisplaySettings() = default;

// The table is built on each call because its entries hold pointers into this object. Exactly one
// of intField and colorField is set in each entry, and both loops rely on that to choose which
// field to use.
std::array<CGraphDisplaySettings::Key, 20> CGraphDisplaySettings::Keys() {
    return {{
        {"ShowBar", &m_bShowBar, nullptr},
        {"ShowLabel", &m_bShowLabel, nullptr},
        {"ShowGrid", &m_bShowGrid, nullptr},
        {"ShowTrace", &m_bShowTrace, nullptr},
        {"TraceWidth", &m_nTraceWidth, nullptr},
        {"TraceWidthArch", &m_nTraceWidthArch, nullptr},
        {"TraceWidthRef", &m_nTraceWidthRef, nullptr},
        {"Trace", nullptr, &m_crTrace},
        {"TraceRef", nullptr, &m_crTraceRef},
        {"TraceArch", nullptr, &m_crTraceArch},
        {"Bkgnd", nullptr, &m_crBkgnd},
        {"Peak", nullptr, &m_crPeak},
        {"Hold", nullptr, &m_crHold},
        {"Drop", nullptr, &m_crDrop},
        {"Label", nullptr, &m_crLabel},
        {"Axis", nullptr, &m_crAxis},
        {"Grid", nullptr, &m_crGrid},
        {"ItemNormal", nullptr, &m_crItemNormal},
        {"ItemHover", nullptr, &m_crItemHover},
        {"ItemSelected", nullptr, &m_crItemSelected},
    }};
}

int CGraphDisplaySettings::ReadSettings(const std::string& section) {
    CWaitCursor wait;
    if (!CreateIniFile())
        return 0;
    for (const Key& key : Keys()) {
        if (key.intField)
            *key.intField = ReadPrefW32(section, key.name, *key.intField);
        else   // colours travel as the int of the same bits
            *key.colorField = static_cast<COLORREF>(ReadPrefW32(section, key.name, static_cast<int>(*key.colorField)));
    }
    // This is cleared only after every key has been processed, so on the early return above the
    // flag keeps its previous value.
    m_bModified = 0;
    return 1;
}

int CGraphDisplaySettings::WriteSettings(const std::string& section) {
    CWaitCursor wait;
    if (!CreateIniFile())
        return 0;
    for (const Key& key : Keys())
        WritePrefW32(section, key.name, key.intField ? *key.intField : static_cast<int>(*key.colorField));
    m_bModified = 0;
    return 1;
}
