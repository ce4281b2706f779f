// CAutoRichEditCtrl: the rich-edit control of item notes. It moves the whole content
// in and out as one string, RTF or plain text, telling one from the other by the
// first characters; it offers the formatting commands of the notes tool bars and
// format menus (bold, italic, underline, colour, face, size, alignment, bullets) with
// the queries that update those tools; it lists the TrueType fonts; and a right click
// opens its Edit menu (Undo, Cut, Copy, Paste).
//
// Contract:
//   - SetText takes text that starts with "{\rtf1" (any case) as RTF; anything else,
//     " {\rtf1" and "{\rtf" included, is plain text, shown left-aligned in 10-point
//     black Arial without bold, italic or underline.
//   - The style toggles make a selection that is partly styled fully styled, and a
//     fully styled one plain. Sizes are whole points (GetSelectionFontSize truncates).
//   - SelectColor asks the colour dialog (through the prompter); after it the
//     selection never has automatic colour, also when the dialog was cancelled.
//   - The bullet toggle gives a paragraph without an offset a hanging offset of 100
//     twips; switching bullets off sets numbering, offset and start indent to 0.
//   - The control keeps no formatting state of its own.
#pragma once

#include "widgets/CmdUI.h"
#include "widgets/RichEditCtrl.h"

#include <string>
#include <vector>

// The framework's standard Edit commands.
constexpr UINT ID_EDIT_COPY = 0xE122;   // 57634
constexpr UINT ID_EDIT_CUT = 0xE123;    // 57635
constexpr UINT ID_EDIT_PASTE = 0xE125;  // 57637
constexpr UINT ID_EDIT_UNDO = 0xE12B;   // 57643

// The widget library's menu resource with the control's Edit popup.
constexpr UINT IDR_RICHEDIT_MENU = 15005;

class QMenu;

class CAutoRichEditCtrl : public CRichEditCtrl, public CCmdTarget {
    Q_OBJECT
public:
    // The attributes the formatting queries read.
    static constexpr DWORD kQueryMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;

    explicit CAutoRichEditCtrl(QWidget* parent = nullptr);
    ~CAutoRichEditCtrl() override;

    // Content.
    std::string GetRTF(int format = SF_RTF);
    void SetRTF(int format, const std::string& text);
    void SetText(const std::string& text);
    void ResetCharFormat();

    // Character formatting of the selection.
    CHARFORMAT GetCharFormat(DWORD mask = kQueryMask);
    void SetSelectionBold();
    void SetSelectionItalic();
    void SetSelectionUnderlined();
    bool SelectionIsBold();
    bool SelectionIsItalic();
    bool SelectionIsUnderlined();
    void SetFontName(const std::string& face);
    void SetFontSize(int points);
    std::string GetSelectionFontName();
    long GetSelectionFontSize();
    void SelectColor();

    // Paragraph formatting of the current paragraph.
    PARAFORMAT GetParagraphFormat();
    void SetParagraphLeft();
    void SetParagraphCenter();
    void SetParagraphRight();
    bool ParagraphIsLeft();
    bool ParagraphIsCentered();
    bool ParagraphIsRight();
    void SetParagraphBulleted();
    bool ParagraphIsBulleted();

    // Appends the face names of the TrueType fonts of the display.
    void GetSystemFonts(std::vector<std::string>& faces);

    // Menu resource IDR_RICHEDIT_MENU: a menu with the popup "&Edit" as its only
    // submenu; its items send their commands to `owner`.
    static QMenu* LoadEditMenu(CCmdTarget* owner, QWidget* parent);

protected:
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();
    void OnRButtonDown(UINT flags, POINT point) override;

private:
    void SetCharStyle(DWORD mask, DWORD effect);
    void SetParagraphAlignment(WORD alignment);

    static DWORD CBStreamIn(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb);
    static DWORD CBStreamOut(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb);
};
