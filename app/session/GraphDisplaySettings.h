// CGraphDisplaySettings: the colours, pen widths and show switches of one kind of
// trace window. The session model owns three, kept in the ini file under
// [MainTrace] (live trace pane and item list), [HistoryTrace] (trace history) and
// [ViewerTrace] (session viewer and its report). Colours are COLORREF values
// (0x00BBGGRR), stored as signed decimal numbers.
//
// Contract of ReadSettings and WriteSettings (section name): both first make sure
// the ini file exists ("Unable to create ini file." and 0 when it cannot be made,
// every field unchanged), then read or write every key below in that order, and end
// by clearing m_bModified; 1. A missing key keeps the field's value, a value that is
// not a number reads as 0.
#pragma once

#include "platform/ui/UiTypes.h"
#include "store/core/IniPrefs.h"

#include <array>
#include <string>

class CGraphDisplaySettings : protected CIniPrefs {
public:
    CGraphDisplaySettings();

    int ReadSettings(const std::string& section);
    int WriteSettings(const std::string& section);

    int m_bShowTrace = 1;
    int m_bShowBar = 1;
    int m_bShowLabel = 1;
    int m_bShowGrid = 1;
    int m_nTraceWidth = 2;
    int m_nTraceWidthArch = 2;
    int m_nTraceWidthRef = 2;
    COLORREF m_crTrace = 0x000000;
    COLORREF m_crTraceRef = 0x00FFFF;
    COLORREF m_crTraceArch = 0xFF0000;
    COLORREF m_crBkgnd = 0xFFFFFF;
    COLORREF m_crPeak = 0x0000C0;
    COLORREF m_crHold = 0xC00000;
    COLORREF m_crDrop = 0x00C000;
    COLORREF m_crLabel = 0x000000;
    COLORREF m_crAxis = 0xC0C0C0;
    COLORREF m_crGrid = 0xC0C0C0;
    COLORREF m_crItemNormal = 0x000000;
    COLORREF m_crItemHover = 0xFF0000;
    COLORREF m_crItemSelected = 0x000000;
    int m_bModified = 0;   // not stored

private:
    struct Key {
        const char* name;
        int* intField;
        COLORREF* colorField;
    };
    // The ini keys in the order they are read and written.
    std::array<Key, 20> Keys();
};
