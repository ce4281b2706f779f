// CRichEditCtrl: the framework's rich-edit control on a QTextEdit. It holds formatted
// text (faces, sizes, bold, italic, underline, colours; paragraph alignment, indents
// and bullets), moves it in and out through stream callbacks as RTF or plain text,
// and reads and sets the formatting of the selection through the platform's
// CHARFORMAT and PARAFORMAT records.
//
// Contract:
//   - Character positions count UTF-16 units, a paragraph break counts one; the text
//     is UTF-8 at every interface. Sizes and indents are in twips (1/20 point).
//   - GetSelectionCharFormat fills the record from the first character of the
//     selection (the insertion point's format when nothing is selected) and reports
//     in dwMask the attributes that are the same over the whole selection.
//     SetSelectionCharFormat applies only the attributes in dwMask, to the selection,
//     or to the insertion point when nothing is selected. GetParaFormat and
//     SetParaFormat do the same over the paragraphs the selection touches. Records
//     whose cbSize is wrong are refused. Face names hold at most 31 bytes and are cut
//     at a character boundary.
//   - StreamIn reads from the callback until it delivers no bytes or returns an
//     error (kept in dwError); RTF is read when SF_RTF is asked for and the data
//     starts with "{\rtf", else the data is read as plain text (UTF-8) in the
//     selection's character format and its paragraph's alignment, without bullets or
//     indents. Without SFF_SELECTION it replaces
//     the whole content, puts the caret at the start, empties the undo buffer and
//     clears the modified flag; with it the selection is replaced, undoably.
//     StreamOut hands the content (or the selection) to the callback in pieces until
//     all is taken or the callback returns an error. Plain text out separates
//     paragraphs with "\r\n".
//   - Notifications are Qt signals sent only for the events in the event mask, as the
//     framework does (the mask starts empty): Change (EN_CHANGE) and Update
//     (EN_UPDATE) once per change of text or formatting, SelChange (EN_SELCHANGE) when
//     the selection moves. A whole-content stream-in sends one Change after the new
//     content is in place and the modified flag is clear.
//   - The window messages WM_COPY, WM_CUT, WM_PASTE, WM_CLEAR and EM_UNDO (sent with
//     SendMessage) do what Copy, Cut, Paste, Clear and Undo do. Copying offers the
//     selection as RTF ("text/rtf") and plain text; pasting takes RTF when offered,
//     else plain text, never HTML. Typing and pasting stop at the text limit (a beep);
//     streaming in does not.
//   - A right-button press calls OnRButtonDown; the default hands it to the editor.
//     The editor's own context menu is never shown.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/CommonControls.h"
#include "widgets/FontSource.h"
#include "widgets/rtf/RichText.h"

#include <QTextEdit>

#include <cstdint>
#include <string>

class QMimeData;
class QMouseEvent;
class QTextCharFormat;

// Edit messages.
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT EM_UNDO = 0x00C7;

// Notification codes and the event-mask bits that ask for them.
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_SELCHANGE = 0x0702;
constexpr DWORD ENM_NONE = 0x00000000;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_UPDATE = 0x00000002;
constexpr DWORD ENM_SELCHANGE = 0x00080000;

// Stream formats.
constexpr int SF_TEXT = 0x0001;
constexpr int SF_RTF = 0x0002;
constexpr int SF_RTFNOOBJS = 0x0003;
constexpr int SFF_SELECTION = 0x8000;

// Character format mask and effects.
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFM_EFFECTS = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED;
constexpr DWORD CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_PROTECTED = 0x00000010;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

// Paragraph format mask, numbering and alignment.
constexpr DWORD PFM_STARTINDENT = 0x00000001;
constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
constexpr DWORD PFM_OFFSET = 0x00000004;
constexpr DWORD PFM_ALIGNMENT = 0x00000008;
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr DWORD PFM_NUMBERING = 0x00000020;
constexpr DWORD PFM_OFFSETINDENT = 0x80000000;
constexpr WORD PFN_BULLET = 1;
constexpr WORD PFA_LEFT = 1;
constexpr WORD PFA_RIGHT = 2;
constexpr WORD PFA_CENTER = 3;
constexpr WORD PFA_JUSTIFY = 4;

// Selection types of EN_SELCHANGE.
constexpr WORD SEL_EMPTY = 0x0000;
constexpr WORD SEL_TEXT = 0x0001;
constexpr WORD SEL_MULTICHAR = 0x0004;

// Mouse-key flags of a mouse message.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;

constexpr int MAX_TAB_STOPS = 32;

struct CHARFORMAT {
    UINT cbSize = sizeof(CHARFORMAT);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    std::int32_t yHeight = 0;       // twips
    std::int32_t yOffset = 0;
    COLORREF crTextColor = 0;
    std::uint8_t bCharSet = 0;
    std::uint8_t bPitchAndFamily = 0;
    char szFaceName[LF_FACESIZE] = {};  // UTF-8, zero-terminated
};
static_assert(sizeof(CHARFORMAT) == 60, "CHARFORMAT keeps the platform's layout");

struct PARAFORMAT {
    UINT cbSize = sizeof(PARAFORMAT);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    WORD wReserved = 0;
    std::int32_t dxStartIndent = 0;
    std::int32_t dxRightIndent = 0;
    std::int32_t dxOffset = 0;
    WORD wAlignment = 0;
    std::int16_t cTabCount = 0;
    std::int32_t rgxTabs[MAX_TAB_STOPS] = {};
};
static_assert(sizeof(PARAFORMAT) == 156, "PARAFORMAT keeps the platform's layout");

struct CHARRANGE {
    std::int32_t cpMin = 0;
    std::int32_t cpMax = 0;
};

struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp = SEL_EMPTY;
};

// A stream callback: for a stream-in it fills at most `cb` bytes of `buffer` and
// reports the count in *pcb (0 ends the stream); for a stream-out it takes `cb` bytes
// from `buffer` and reports in *pcb how many it took. Non-zero stops the stream.
using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb);

struct EDITSTREAM {
    DWORD_PTR dwCookie = 0;
    DWORD dwError = 0;
    EDITSTREAMCALLBACK pfnCallback = nullptr;
};

class CRichEditCtrl : public CMessageTarget<QTextEdit> {
    Q_OBJECT
public:
    // The framework's default limit of typed text, and the one LimitText(0) sets.
    static constexpr long kDefaultTextLimit = 32767;
    static constexpr long kResetTextLimit = 65536;
    // The size of the pieces a stream callback is offered.
    static constexpr std::int32_t kStreamBlock = 4096;

    explicit CRichEditCtrl(QWidget* parent = nullptr);
    ~CRichEditCtrl() override;

    // Content.
    long StreamIn(int format, EDITSTREAM& es);
    long StreamOut(int format, EDITSTREAM& es);
    long GetTextLength() const;

    // Selection. SetSel(0, -1) selects everything; a start of -1 removes the
    // selection and leaves the caret where it is.
    void SetSel(long start, long end);
    void GetSel(long& start, long& end) const;
    std::string GetSelText() const;
    // Replaces the selection by plain text in the insertion point's format.
    void ReplaceSel(const std::string& text);

    // Formatting.
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
    bool SetSelectionCharFormat(CHARFORMAT& cf);
    DWORD GetParaFormat(PARAFORMAT& pf) const;
    bool SetParaFormat(PARAFORMAT& pf);

    // Editing.
    void Copy();
    void Cut();
    void Paste();
    void Clear();  // deletes the selection
    bool Undo();
    bool CanUndo() const;
    void EmptyUndoBuffer();
    bool GetModify() const;
    void SetModify(bool modified = true);
    bool SetReadOnly(bool readOnly = true);
    // 0 sets kResetTextLimit.
    void LimitText(long chars = 0);
    long GetLimitText() const { return m_textLimit; }

    DWORD SetEventMask(DWORD mask);
    DWORD GetEventMask() const { return m_eventMask; }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

signals:
    void Change();
    void Update();
    void SelChange(SELCHANGE* info, LRESULT* result);

protected:
    // While one lives the control sends no notifications, so that a change made of
    // several steps reports itself once, at its end.
    class CQuiet {
    public:
        explicit CQuiet(CRichEditCtrl& control) : m_control(control) { ++m_control.m_quiet; }
        ~CQuiet() { --m_control.m_quiet; }
        CQuiet(const CQuiet&) = delete;
        CQuiet& operator=(const CQuiet&) = delete;

    private:
        CRichEditCtrl& m_control;
    };

    // While one lives a vertical scroll bar shown as needed stays shown, so the
    // text's width does not change under it.
    class CScrollBarKept {
    public:
        explicit CScrollBarKept(CRichEditCtrl& control);
        ~CScrollBarKept();
        CScrollBarKept(const CScrollBarKept&) = delete;
        CScrollBarKept& operator=(const CScrollBarKept&) = delete;

    private:
        CRichEditCtrl& m_control;
        Qt::ScrollBarPolicy m_policy;
    };

    // A right-button press at `point` (client coordinates) with the MK_* flags. The
    // default gives the press to the editor (it places the caret).
    virtual void OnRButtonDown(UINT flags, POINT point);

    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The format of the selection's first character (the insertion point's when
    // nothing is selected); `uniform`, when given, receives the CFM_* attributes that
    // are the same over the whole selection.
    rtf::CharFormat SelectionFormat(DWORD* uniform) const;
    void OnContentsChanged();
    void NotifySelection();
    bool FitsLimit(long inserted) const;
    long SelectionLength() const;

    DWORD m_eventMask = ENM_NONE;
    long m_textLimit = kDefaultTextLimit;
    bool m_loading = false;                 // no notifications while content is replaced
    int m_quiet = 0;                        // CQuiet guards alive
    CHARRANGE m_lastSelection{-1, -1};      // the range EN_SELCHANGE last reported
    QMouseEvent* m_mouseEvent = nullptr;    // the press OnRButtonDown is handling
};
