// The notes control: content in and out as one string, the formatting commands and
// queries, the font list and the Edit context menu.
#include "widgets/AutoRichEditCtrl.h"

#include "platform/base/Strings.h"
#include "platform/ui/CommonDialogs.h"
#include "widgets/FontSource.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct MenuItemResource {
    UINT id;           // 0: a separator
    const char* text;
};

// Menu resource IDR_RICHEDIT_MENU, popup "&Edit".
constexpr const char* kEditPopup = "&Edit";
// Items appear in this order; the entry with ID 0 puts a separator between Undo and the clipboard
// commands.
constexpr MenuItemResource kEditMenu[] = {
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {0, nullptr},
    {ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {ID_EDIT_PASTE, "&Paste\tCtrl+V"},
};

constexpr std::size_t kRtfPrefixLength = 6;  // "{\rtf1"

}  // namespace

// These mappings let the Edit menu's items, which send their IDs to this control through OnCmdMsg,
// reach the four handlers below.
CAutoRichEditCtrl::CAutoRichEditCtrl(QWidget* parent) : CRichEditCtrl(parent) {
    MapCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    MapCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    MapCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    MapCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); });
}

CAutoRichEditCtrl::~CAutoRichEditCtrl() = default;

// --- content ---

DWORD CAutoRichEditCtrl::CBStreamIn(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb) {
    // The cookie is the string still to be read. Each call copies up to cb bytes and erases them
    // from the front, so a 10-byte text read with cb 4 yields 4, 4, 2 and then 0 bytes. A negative
    // cb counts as 0.
    auto* text = reinterpret_cast<std::string*>(cookie);
    const std::size_t n = std::min(text->size(), static_cast<std::size_t>(std::max(cb, 0)));
    std::memcpy(buffer, text->data(), n);
    *pcb = static_cast<std::int32_t>(n);
    text->erase(0, n);
    return 0;
}

DWORD CAutoRichEditCtrl::CBStreamOut(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb) {
    // The cookie is the output string; each chunk is appended and reported as fully taken.
    auto* text = reinterpret_cast<std::string*>(cookie);
    text->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::max(cb, 0)));
    *pcb = cb;
    return 0;
}

std::string CAutoRichEditCtrl::GetRTF(int format) {
    std::string text;
    EDITSTREAM es;
    // The callback collects the whole stream into text, which is returned once StreamOut is done.
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&text);
    es.pfnCallback = CBStreamOut;
    StreamOut(format, es);
    return text;
}

void CAutoRichEditCtrl::SetRTF(int format, const std::string& text) {
    // A copy is streamed because CBStreamIn consumes the string it reads.
    std::string remaining = text;
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&remaining);
    es.pfnCallback = CBStreamIn;
    StreamIn(format, es);
}

void CAutoRichEditCtrl::SetText(const std::string& text) {
    // Text shorter than six characters cannot be RTF; longer text is compared case-insensitively,
    // so "{\RTF1..." counts as RTF.
    const std::string_view start = std::string_view(text).substr(0, kRtfPrefixLength);
    if (start.size() == kRtfPrefixLength && EqualsNoCase(start, "{\\rtf1")) {
        SetRTF(SF_RTF, text);
        return;
    }
    {
        // The new content reports itself once; these steps only prepare it.
        CQuiet quiet(*this);
        // Plain text replaces everything, so the old content and its formatting are cleared before
        // the default format is set.
        SendMessage(this, WM_CLEAR);
        SetParagraphLeft();
        ResetCharFormat();
    }
    // The plain text then takes the left alignment and character format just set.
    SetRTF(SF_TEXT, text);
}

void CAutoRichEditCtrl::ResetCharFormat() {
    CHARFORMAT cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
    cf.dwEffects = 0;  // no automatic colour either: plain black
    // 200 twips is 10 points.
    cf.yHeight = 200;
    cf.crTextColor = RGB(0, 0, 0);
    std::strcpy(cf.szFaceName, "Arial");
    SetSelectionCharFormat(cf);
}

// --- character formatting ---

CHARFORMAT CAutoRichEditCtrl::GetCharFormat(DWORD mask) {
    CHARFORMAT cf;
    cf.dwMask = mask;
    GetSelectionCharFormat(cf);
    // After the query, only attributes that are uniform across the selection keep their mask bits;
    // a mixed attribute's bit is cleared.
    cf.dwMask &= mask;
    return cf;
}

void CAutoRichEditCtrl::SetCharStyle(DWORD mask, DWORD effect) {
    // Example with bold: an all-bold selection keeps the mask bit and has CFE_BOLD, so XOR clears
    // it; an all-plain selection keeps the bit, so XOR sets it; a mixed selection loses the bit,
    // so OR sets it.
    CHARFORMAT cf = GetCharFormat(kQueryMask | mask);
    // A uniform selection flips; a mixed one becomes all styled.
    if (cf.dwMask & mask)
        cf.dwEffects ^= effect;
    else
        cf.dwEffects |= effect;
    // Only the toggled attribute is written, so the other attributes of a mixed selection stay as
    // they are.
    cf.dwMask = mask;
    SetSelectionCharFormat(cf);
}

void CAutoRichEditCtrl::SetSelectionBold() {
    SetCharStyle(CFM_BOLD, CFE_BOLD);
}

void CAutoRichEditCtrl::SetSelectionItalic() {
    SetCharStyle(CFM_ITALIC, CFE_ITALIC);
}

void CAutoRichEditCtrl::SetSelectionUnderlined() {
    SetCharStyle(CFM_UNDERLINE, CFE_UNDERLINE);
}

bool CAutoRichEditCtrl::SelectionIsBold() {
    return (GetCharFormat().dwEffects & CFE_BOLD) != 0;
}

bool CAutoRichEditCtrl::SelectionIsItalic() {
    return (GetCharFormat().dwEffects & CFE_ITALIC) != 0;
}

bool CAutoRichEditCtrl::SelectionIsUnderlined() {
    return (GetCharFormat().dwEffects & CFE_UNDERLINE) != 0;
}

void CAutoRichEditCtrl::SetFontName(const std::string& face) {
    CHARFORMAT cf = GetCharFormat(CFM_ALL);
    // The record's field holds 31 bytes and the terminator; longer names are cut.
    const std::string fitted = rtf::FitFaceName(face);
    // Zeroing first leaves no bytes of the old name behind and keeps the name terminated.
    std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
    std::memcpy(cf.szFaceName, fitted.data(), fitted.size());
    cf.dwMask = CFM_FACE;
    SetSelectionCharFormat(cf);
}

void CAutoRichEditCtrl::SetFontSize(int points) {
    CHARFORMAT cf = GetCharFormat(CFM_ALL);
    // Points to twips: 12 points becomes 240.
    cf.yHeight = points * 20;
    cf.dwMask = CFM_SIZE;
    SetSelectionCharFormat(cf);
}

std::string CAutoRichEditCtrl::GetSelectionFontName() {
    CHARFORMAT cf = GetCharFormat();
    // The length is bounded by the field size, so the read stays inside the field.
    return std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
}

long CAutoRichEditCtrl::GetSelectionFontSize() {
    // Twips to points, truncated toward zero: 10.5 points (210 twips) read as 10.
    return GetCharFormat().yHeight / 20;
}

void CAutoRichEditCtrl::SelectColor() {
    // The dialog opens with black as its starting colour.
    CColorDialog dlg(RGB(0, 0, 0), 0, nullptr);
    const int answer = dlg.DoModal();
    CHARFORMAT cf = GetCharFormat();
    // Automatic colour is cleared on OK and on cancel alike; on cancel the selection keeps its
    // current colour.
    cf.dwEffects &= ~CFE_AUTOCOLOR;
    if (answer == IDOK)
        cf.crTextColor = dlg.GetColor();
    cf.dwMask = CFM_COLOR;
    SetSelectionCharFormat(cf);
}

// --- paragraph formatting ---

PARAFORMAT CAutoRichEditCtrl::GetParagraphFormat() {
    PARAFORMAT pf;
    pf.dwMask = PFM_NUMBERING | PFM_ALIGNMENT;
    GetParaFormat(pf);
    // As with characters, a format bit that is mixed across the selection is cleared.
    pf.dwMask &= PFM_NUMBERING | PFM_ALIGNMENT;
    return pf;
}

void CAutoRichEditCtrl::SetParagraphAlignment(WORD alignment) {
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = alignment;
    SetParaFormat(pf);
}

void CAutoRichEditCtrl::SetParagraphLeft() {
    SetParagraphAlignment(PFA_LEFT);
}

void CAutoRichEditCtrl::SetParagraphCenter() {
    SetParagraphAlignment(PFA_CENTER);
}

void CAutoRichEditCtrl::SetParagraphRight() {
    SetParagraphAlignment(PFA_RIGHT);
}

bool CAutoRichEditCtrl::ParagraphIsLeft() {
    return GetParagraphFormat().wAlignment == PFA_LEFT;
}

bool CAutoRichEditCtrl::ParagraphIsCentered() {
    return GetParagraphFormat().wAlignment == PFA_CENTER;
}

bool CAutoRichEditCtrl::ParagraphIsRight() {
    return GetParagraphFormat().wAlignment == PFA_RIGHT;
}

void CAutoRichEditCtrl::SetParagraphBulleted() {
    PARAFORMAT pf = GetParagraphFormat();
    // Bullets are switched off only when numbering is uniform and is bullets; otherwise they are
    // switched on.
    if ((pf.dwMask & PFM_NUMBERING) && pf.wNumbering == PFN_BULLET) {
        pf.wNumbering = 0;
        pf.dxOffset = 0;
        pf.dxStartIndent = 0;
        pf.dwMask = PFM_NUMBERING | PFM_OFFSET | PFM_STARTINDENT;
    } else {
        pf.wNumbering = PFN_BULLET;
        // A paragraph with no offset gets a 100-twip offset; one that already has an offset keeps
        // it, and only its numbering changes.
        if (pf.dxOffset == 0) {
            pf.dxOffset = 100;
            pf.dwMask = PFM_NUMBERING | PFM_OFFSET | PFM_STARTINDENT;
        } else {
            pf.dwMask = PFM_NUMBERING;
        }
    }
    SetParaFormat(pf);
}

bool CAutoRichEditCtrl::ParagraphIsBulleted() {
    return GetParagraphFormat().wNumbering == PFN_BULLET;
}

// --- fonts ---

void CAutoRichEditCtrl::GetSystemFonts(std::vector<std::string>& faces) {
    // Only fonts whose type has the TrueType bit are appended; the callback returns true after
    // every font.
    GetFontSource().EnumFonts([&faces](const LOGFONT& font, DWORD fontType) {
        if (fontType & TRUETYPE_FONTTYPE)
            faces.push_back(GetFaceName(font));
        return true;
    });
}

// --- the Edit menu and its commands ---

QMenu* CAutoRichEditCtrl::LoadEditMenu(CCmdTarget* owner, QWidget* parent) {
    // The caller owns the returned menu; the popup is its child.
    auto* menu = new QMenu(parent);
    QMenu* popup = menu->addMenu(QString::fromUtf8(kEditPopup));
    for (const MenuItemResource& item : kEditMenu) {
        if (item.id == 0) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        const UINT id = item.id;
        // Each lambda captures its own ID, so every item routes its command to owner as a
        // CN_COMMAND.
        QObject::connect(action, &QAction::triggered, popup, [owner, id] { owner->OnCmdMsg(id, CN_COMMAND, nullptr); });
    }
    return menu;
}

void CAutoRichEditCtrl::OnRButtonDown(UINT flags, POINT point) {
    // The menu is deleted when this handler returns; the popup is the submenu of its first action.
    std::unique_ptr<QMenu> menu(LoadEditMenu(this, this));
    QMenu* popup = menu->actions().front()->menu();
    popup->exec(QCursor::pos());
    // The base handler runs only after the popup has closed.
    CRichEditCtrl::OnRButtonDown(flags, point);
}

void CAutoRichEditCtrl::OnEditCopy() {
    SendMessage(this, WM_COPY);
}

void CAutoRichEditCtrl::OnEditCut() {
    SendMessage(this, WM_CUT);
}

void CAutoRichEditCtrl::OnEditPaste() {
    SendMessage(this, WM_PASTE);
}

void CAutoRichEditCtrl::OnEditUndo() {
    SendMessage(this, EM_UNDO);
}
