// The font combo box: filling from the font source and drawing each face.
#include "widgets/FontCombo.h"

#include "widgets/SysColor.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

// The default style is FONTS.
CFontCombo::CFontCombo(QWidget* parent) : CFontCombo(FONTS, parent) {}

// Colours start as the system colours; SetHilightColors and SetNormalColors replace them for later
// drawing.
CFontCombo::CFontCombo(STYLE style, QWidget* parent)
    : CComboBox(parent, kDefaultStyle),
      m_style(style),
      m_clrHilight(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrNormalText(GetSysColor(COLOR_WINDOWTEXT)),
      m_clrHilightText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_clrBkgnd(GetSysColor(COLOR_WINDOW)) {}

CFontCombo::~CFontCombo() {
    // Clears our pointers out of the item data and frees the stored LOGFONT copies.
    OnDestroy();
}

void CFontCombo::SetHilightColors(COLORREF background, COLORREF text) {
    m_clrHilight = background;
    m_clrHilightText = text;
}

void CFontCombo::SetNormalColors(COLORREF background, COLORREF text) {
    m_clrBkgnd = background;
    m_clrNormalText = text;
}

int CFontCombo::OnCreate(CREATESTRUCT* cs) {
    // A base creation failure (-1) is passed on and posts no fill message.
    if (CComboBox::OnCreate(cs) == -1)
        return -1;
    // Filled after creation has finished, when the box can take its entries.
    if (m_style == FONTS)
        PostMessage(this, WM_INITFONTS);
    return 0;
}

LRESULT CFontCombo::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITFONTS)
        return OnInitFonts(wParam, lParam);
    return CComboBox::OnWindowMessage(message, wParam, lParam);
}

LRESULT CFontCombo::OnInitFonts(WPARAM, LPARAM) {
    InitFonts();
    return 0;
}

void CFontCombo::OnDestroy() {
    if (m_style != FONTS)
        return;
    // Only entries whose data is one of our copies are zeroed; data the owner put in their place
    // stays.
    for (int i = 0; i < GetCount(); ++i)
        if (FontOf(GetItemData(i)) != nullptr)
            SetItemData(i, 0);
    m_fonts.clear();
}

void CFontCombo::InitFonts() {
    ResetContent();
    m_fonts.clear();
    // Symbol-charset fonts are skipped, and the callback always answers true, so every typeface is
    // visited.
    GetFontSource().EnumFonts([this](const LOGFONT& font, DWORD) {
        if (font.lfCharSet == SYMBOL_CHARSET)
            return true;
        const int index = AddString(GetFaceName(font));
        // A negative index means AddString refused the entry, and no copy is kept. With CBS_SORT
        // the index is the sorted position, so the data is set at that index, not by order of
        // addition.
        if (index >= 0) {
            m_fonts.push_back(std::make_unique<LOGFONT>(font));
            // The item data is the copy's address; unique_ptr keeps that address stable while the
            // vector grows.
            SetItemData(index, reinterpret_cast<DWORD_PTR>(m_fonts.back().get()));
        }
        return true;
    });
    m_bInitOver = true;
    SetDroppedWidth(kDroppedWidth);
}

// Linear search over the copies. Any item data that is not one of their addresses, 0 included,
// gives null.
LOGFONT* CFontCombo::FontOf(DWORD_PTR itemData) const {
    for (const auto& font : m_fonts)
        if (reinterpret_cast<DWORD_PTR>(font.get()) == itemData)
            return font.get();
    return nullptr;
}

int CFontCombo::GetSelFont(LOGFONT& font) const {
    const int index = GetCurSel();
    if (index == CB_ERR)
        return CB_ERR;
    // An entry whose data is not one of our copies leaves `font` untouched but still answers its
    // index.
    if (const LOGFONT* stored = FontOf(GetItemData(index)))
        font = *stored;
    return index;
}

void CFontCombo::MeasureItem(MEASUREITEMSTRUCT* info) {
    // Every entry gets kItemHeight (16) pixels, whatever its font.
    info->itemHeight = kItemHeight;
}

void CFontCombo::DrawItem(DRAWITEMSTRUCT* info) {
    if (m_style == FONTS)
        DrawFont(info);
}

void CFontCombo::DrawFont(DRAWITEMSTRUCT* info) {
    QPainter* painter = info->hDC;
    if (painter == nullptr)
        return;
    // The background is filled before the index check, so a negative itemID still gets a cleared
    // rect in the right colour.
    painter->setBackgroundMode(Qt::TransparentMode);
    const QRect rect(info->rcItem.left, info->rcItem.top, info->rcItem.right - info->rcItem.left,
                     info->rcItem.bottom - info->rcItem.top);
    const bool selected = (info->itemState & ODS_SELECTED) != 0;
    painter->fillRect(rect, ToQColor(selected ? m_clrHilight : m_clrBkgnd));
    painter->setPen(ToQColor(selected ? m_clrHilightText : m_clrNormalText));
    const int index = static_cast<int>(info->itemID);
    if (index < 0)
        return;
    const QString text = QString::fromStdString(GetLBText(index));
    LOGFONT* stored = FontOf(info->itemData);
    if (stored == nullptr) {
        // Item data the owner replaced: the name in the box's own font.
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    // A point font of 80 tenths of a point: the sample is 8 points on the screen.
    stored->lfHeight = 80;
    stored->lfWidth = 0;
    QFont font(QString::fromStdString(GetFaceName(*stored)));
    // lfHeight 80 becomes 8.0 points here.
    font.setPointSizeF(stored->lfHeight / 10.0);
    font.setItalic(stored->lfItalic != 0);
    font.setUnderline(stored->lfUnderline != 0);
    font.setStrikeOut(stored->lfStrikeOut != 0);
    // A weight of 0 keeps QFont's default. Others are clamped to 1..1000, so FW_NORMAL 400 maps to
    // QFont weight 400.
    if (stored->lfWeight > 0)
        font.setWeight(QFont::Weight(std::clamp(static_cast<int>(stored->lfWeight), 1, 1000)));
    // The painter's font is restored so the owner's later drawing is not in the sample face.
    const QFont previous = painter->font();
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->setFont(previous);
}
