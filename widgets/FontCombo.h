// CFontCombo: an owner-drawn combo box listing the display's fonts, each entry drawn
// in its own face at 8 points, so the user sees a sample of every font. Each entry
// keeps a copy of its font's LOGFONT, which GetSelFont hands out for the selection.
//
// Contract:
//   - InitFonts empties the box (freeing the copies it held) and adds one entry per
//     typeface of the installed font source (FontSource.h) except fonts of the
//     symbol character set; a box with CBS_SORT sorts them. It then marks the fonts
//     loaded and opens the list 220 pixels wide.
//   - A box made with Create fills itself once creation is over (a posted
//     WM_INITFONTS); a box constructed directly stays empty until InitFonts.
//   - GetSelFont answers the selected index and copies the entry's LOGFONT, or CB_ERR
//     without touching the record when nothing is selected. Drawing an entry sets the
//     height of its stored LOGFONT to 80 and the width to 0.
//   - The copies are owned by the box: item data the owner replaces is never read as
//     a LOGFONT, and every copy is freed with the box.
//   - Styles other than FONTS post no fill message and draw nothing.
#pragma once

#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/ComboBox.h"
#include "widgets/FontSource.h"

#include <memory>
#include <vector>

// The message a created box posts to itself to fill its list.
constexpr UINT WM_INITFONTS = WM_USER + 123;

class CFontCombo : public CComboBox {
    Q_OBJECT
public:
    enum STYLE { FONTS = 0 };

    // The style a font box is made with when no other is given.
    static constexpr DWORD kDefaultStyle = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT;
    static constexpr int kDroppedWidth = 220;
    static constexpr UINT kItemHeight = 16;

    explicit CFontCombo(QWidget* parent = nullptr);
    explicit CFontCombo(STYLE style, QWidget* parent = nullptr);
    ~CFontCombo() override;

    void SetHilightColors(COLORREF background, COLORREF text);
    void SetNormalColors(COLORREF background, COLORREF text);
    void InitFonts();
    bool FontsLoaded() const { return m_bInitOver; }
    int GetSelFont(LOGFONT& font) const;

    void MeasureItem(MEASUREITEMSTRUCT* info) override;
    void DrawItem(DRAWITEMSTRUCT* info) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    LRESULT OnInitFonts(WPARAM wParam, LPARAM lParam);
    void OnDestroy();

private:
    void DrawFont(DRAWITEMSTRUCT* info);
    // The stored copy that `itemData` points to, or null when it is not one of ours.
    LOGFONT* FontOf(DWORD_PTR itemData) const;

    STYLE m_style;
    COLORREF m_clrHilight;
    COLORREF m_clrNormalText;
    COLORREF m_clrHilightText;
    COLORREF m_clrBkgnd;
    bool m_bInitOver = false;
    std::vector<std::unique_ptr<LOGFONT>> m_fonts;
};
