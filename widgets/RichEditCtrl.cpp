// The rich-edit control on QTextEdit. The document is the only store of text and
// formats; every record read or written here is converted on the spot.
#include "widgets/RichEditCtrl.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/TextEdit.h"
#include "widgets/RichTextDocument.h"
#include "widgets/rtf/RtfReader.h"
#include "widgets/rtf/RtfWriter.h"

#include <QColor>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The clipboard types for RTF: on paste the first one present is read, on copy both are set with
// the same bytes.
const char* const kRtfMimeTypes[] = {"text/rtf", "application/rtf"};

// One stretch of the selection in one character format.
struct Piece {
    int start;
    int end;
    QTextCharFormat format;
};

// The fragments of [from, to), clipped to it.
std::vector<Piece> PiecesOf(const QTextDocument& doc, int from, int to) {
    std::vector<Piece> pieces;
    // Blocks are walked from the one holding `from` until a block starts at or after `to`. Each
    // fragment is clipped to the range and empty remainders are dropped. For example, a fragment
    // over 5..12 with the range [8,20) gives the piece 8..12.
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            int start = std::max(fragment.position(), from);
            int end = std::min(fragment.position() + fragment.length(), to);
            if (start < end)
                pieces.push_back(Piece{start, end, fragment.charFormat()});
        }
    }
    return pieces;
}

std::string FaceOf(const CHARFORMAT& cf) {
    // strnlen bounds the face name by the array size, so a name that fills the array without a
    // terminator is not read past its end.
    return rtf::FitFaceName(std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName)));
}

void CopyFace(const std::string& face, CHARFORMAT& cf) {
    std::string fitted = rtf::FitFaceName(face);
    // Zeroing first leaves every byte after the copied name zero.
    std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
    std::memcpy(cf.szFaceName, fitted.data(), fitted.size());
}

void FillCharFormat(const rtf::CharFormat& format, CHARFORMAT& cf) {
    // Only the four flags carried by rtf::CharFormat become effects, so strike-out and protection
    // always come out cleared.
    cf.dwEffects = (format.bold ? CFE_BOLD : 0) | (format.italic ? CFE_ITALIC : 0) |
                   (format.underline ? CFE_UNDERLINE : 0) | (format.autoColor ? CFE_AUTOCOLOR : 0);
    cf.yHeight = format.height;
    cf.yOffset = 0;
    cf.crTextColor = format.color;
    cf.bCharSet = format.charset;
    cf.bPitchAndFamily = 0;
    CopyFace(format.face, cf);
}

// The attributes in which two formats agree.
DWORD SameAttributes(const rtf::CharFormat& a, const rtf::CharFormat& b) {
    // Strike-out, protection and offset are always reported as uniform, because the conversion
    // never carries them.
    DWORD mask = CFM_STRIKEOUT | CFM_PROTECTED | CFM_OFFSET;
    if (a.bold == b.bold)
        mask |= CFM_BOLD;
    if (a.italic == b.italic)
        mask |= CFM_ITALIC;
    if (a.underline == b.underline)
        mask |= CFM_UNDERLINE;
    if (a.height == b.height)
        mask |= CFM_SIZE;
    if (a.face == b.face)
        mask |= CFM_FACE;
    if (a.charset == b.charset)
        mask |= CFM_CHARSET;
    // Colour counts as agreeing only when both the automatic flag and the colour value match.
    if (a.autoColor == b.autoColor && a.color == b.color)
        mask |= CFM_COLOR;
    return mask;
}

// Applies the attributes of `cf` that its mask names.
void ApplyCharFormat(const CHARFORMAT& cf, QTextCharFormat& format) {
    if (cf.dwMask & CFM_BOLD)
        format.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (cf.dwMask & CFM_ITALIC)
        format.setFontItalic((cf.dwEffects & CFE_ITALIC) != 0);
    if (cf.dwMask & CFM_UNDERLINE)
        format.setFontUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
    // Heights are in twips, twenty to a point, and are capped at 32760. For example, 240 gives 12
    // points and 40000 gives 1638. A height of zero or below leaves the size alone.
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        format.setFontPointSize(std::min(cf.yHeight, 32760) / 20.0);
    if (cf.dwMask & CFM_FACE) {
        std::string face = FaceOf(cf);
        // An empty face clears the family so that the document's default font applies.
        if (face.empty())
            format.clearProperty(QTextFormat::FontFamilies);
        else
            format.setFontFamilies(QStringList{QString::fromStdString(face)});
    }
    if (cf.dwMask & CFM_COLOR) {
        // Automatic colour removes the foreground, which leaves the text in the default colour
        // instead of a fixed one.
        if (cf.dwEffects & CFE_AUTOCOLOR)
            format.clearForeground();
        else
            format.setForeground(QColor(static_cast<int>(GetRValue(cf.crTextColor)),
                                        static_cast<int>(GetGValue(cf.crTextColor)),
                                        static_cast<int>(GetBValue(cf.crTextColor))));
    }
    if (cf.dwMask & CFM_CHARSET)
        format.setProperty(richedit::kCharsetProperty, static_cast<int>(cf.bCharSet));
}

constexpr int kMaxIndent = 31680;  // 22 inches

DWORD SameParagraphAttributes(const rtf::ParaFormat& a, const rtf::ParaFormat& b) {
    // Tab stops always count as uniform, since GetParaFormat reports no tabs at all.
    DWORD mask = PFM_TABSTOPS;
    if (a.bullet == b.bullet)
        mask |= PFM_NUMBERING;
    if (a.alignment == b.alignment)
        mask |= PFM_ALIGNMENT;
    if (a.startIndent == b.startIndent)
        mask |= PFM_STARTINDENT;
    if (a.rightIndent == b.rightIndent)
        mask |= PFM_RIGHTINDENT;
    if (a.offset == b.offset)
        mask |= PFM_OFFSET;
    return mask;
}

}  // namespace

// While this object lives, an as-needed vertical bar is forced on. The destructor restores
// whatever policy was there, including one that was never changed.
CRichEditCtrl::CScrollBarKept::CScrollBarKept(CRichEditCtrl& control)
    : m_control(control), m_policy(control.verticalScrollBarPolicy()) {
    if (m_policy == Qt::ScrollBarAsNeeded)
        m_control.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

CRichEditCtrl::CScrollBarKept::~CScrollBarKept() {
    m_control.setVerticalScrollBarPolicy(m_policy);
}

CRichEditCtrl::CRichEditCtrl(QWidget* parent) : CMessageTarget<QTextEdit>(parent) {
    setAcceptRichText(true);
    setTabChangesFocus(false);
    connect(document(), &QTextDocument::contentsChanged, this, &CRichEditCtrl::OnContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &CRichEditCtrl::NotifySelection);
    connect(this, &QTextEdit::selectionChanged, this, &CRichEditCtrl::NotifySelection);
}

CRichEditCtrl::~CRichEditCtrl() = default;

// --- content ---

long CRichEditCtrl::StreamIn(int format, EDITSTREAM& es) {
    // The callback is called block by block until it reports an error (kept in dwError) or returns
    // no bytes. A count above the block size is capped, so the buffer is never over-read.
    es.dwError = 0;
    std::string input;
    if (es.pfnCallback != nullptr) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kStreamBlock));
        for (;;) {
            std::int32_t got = 0;
            DWORD error = es.pfnCallback(es.dwCookie, buffer.data(), kStreamBlock, &got);
            if (error != 0) {
                es.dwError = error;
                break;
            }
            if (got <= 0)
                break;
            input.append(reinterpret_cast<const char*>(buffer.data()),
                        static_cast<std::size_t>(std::min(got, kStreamBlock)));
        }
    }

    // The low two bits pick the kind. RTF is parsed only when the text also looks like RTF, and
    // anything else loads as plain text.
    const int kind = format & 0x3;
    rtf::Document text;
    rtf::CharFormat run;
    bool plain = false;
    if ((kind == SF_RTF || kind == SF_RTFNOOBJS) && rtf::LooksLikeRtf(input)) {
        text = rtf::ReadRtf(input);
    } else {
        // Plain text takes the selection's character format and its paragraph's
        // alignment; bullets and indents of what it replaces do not carry over.
        run = SelectionFormat(nullptr);
        plain = true;
        rtf::ParaFormat para;
        para.alignment = richedit::FromQtBlock(document()->findBlock(textCursor().selectionStart())).alignment;
        text = rtf::ReadPlainText(input, run, para);
    }

    // With SFF_SELECTION the input replaces the selection as an ordinary edit: undo history and
    // the modified flag stay, and the inserted length is returned.
    if (format & SFF_SELECTION) {
        QTextCursor cursor = textCursor();
        richedit::InsertDocument(cursor, text);
        setTextCursor(cursor);
        return richedit::DocumentLength(text);
    }

    // m_loading silences the change and selection signals during the load, so one Change/Update
    // and one SelChange follow it instead of one per step.
    m_loading = true;
    {
        // The text is laid out once, at the width it is shown in. Were the scroll
        // bar to go with the old text and come back with the new one, the width
        // would change twice and a long text would be laid out twice. So the bar
        // stays while the text is replaced; only a text too short to need it is
        // laid out again once the bar goes - and that one is quickly done.
        CScrollBarKept bar(*this);
        // Empty lines of plain text (an empty note above all) keep the format too,
        // so that what is typed into them looks like the rest.
        richedit::LoadDocument(*document(), text, plain ? &run : nullptr);
    }
    // The cursor goes to the start, undo is emptied and the document counts as unmodified, so the
    // loaded text is the new starting point.
    setTextCursor(QTextCursor(document()));
    document()->clearUndoRedoStacks();
    document()->setModified(false);
    m_loading = false;
    // This call comes after m_loading is cleared, so it is the one notification of the load.
    OnContentsChanged();
    NotifySelection();
    return GetTextLength();
}

long CRichEditCtrl::StreamOut(int format, EDITSTREAM& es) {
    es.dwError = 0;
    // Without SFF_SELECTION the whole text is written, and with it only the selection.
    int from = 0;
    int to = static_cast<int>(GetTextLength());
    if (format & SFF_SELECTION) {
        from = textCursor().selectionStart();
        to = textCursor().selectionEnd();
    }
    rtf::Document text = richedit::TakeDocument(*document(), from, to);
    const int kind = format & 0x3;
    std::string out = (kind == SF_RTF || kind == SF_RTFNOOBJS) ? rtf::WriteRtf(text) : rtf::WritePlainText(text);
    // With no callback nothing is handed out and 0 is returned, though the text was already
    // converted.
    if (es.pfnCallback == nullptr)
        return 0;
    std::size_t at = 0;
    while (at < out.size()) {
        // Output goes out in chunks of at most kStreamBlock bytes. An accepted count above the
        // chunk is capped, and the return value is the number of bytes accepted before an error or
        // a refusal.
        std::int32_t cb = static_cast<std::int32_t>(std::min<std::size_t>(out.size() - at, kStreamBlock));
        std::int32_t taken = 0;
        DWORD error = es.pfnCallback(es.dwCookie, reinterpret_cast<std::uint8_t*>(out.data() + at), cb, &taken);
        if (error != 0) {
            es.dwError = error;
            break;
        }
        if (taken <= 0)
            break;  // a callback that takes nothing would never finish
        at += static_cast<std::size_t>(std::min(taken, cb));
    }
    return static_cast<long>(at);
}

long CRichEditCtrl::GetTextLength() const {
    // characterCount includes the closing paragraph separator, so one is taken off. An empty
    // document gives 0, never -1.
    return std::max(0, document()->characterCount() - 1);
}

// --- selection ---

void CRichEditCtrl::SetSel(long start, long end) {
    QTextCursor cursor = textCursor();
    // A negative start only clears the selection, and the cursor stays where it was.
    if (start < 0) {
        cursor.clearSelection();
        setTextCursor(cursor);
        return;
    }
    const long length = GetTextLength();
    // An end below zero or past the text means the end of the text, so SetSel(0, -1) selects
    // everything. The start is clamped too, and a start after the end leaves a selection running
    // backwards.
    if (end < 0 || end > length)
        end = length;
    start = std::min(start, length);
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void CRichEditCtrl::GetSel(long& start, long& end) const {
    start = textCursor().selectionStart();
    end = textCursor().selectionEnd();
}

// The selection comes back as plain text, formats dropped.
std::string CRichEditCtrl::GetSelText() const {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    return rtf::WritePlainText(richedit::TakeDocument(*document(), cursor.selectionStart(), cursor.selectionEnd()));
}

void CRichEditCtrl::ReplaceSel(const std::string& text) {
    QTextCursor cursor = textCursor();
    // Text put in by ReplaceSel takes the cursor's character format and its block's paragraph
    // format.
    rtf::CharFormat run = richedit::FromQtCharFormat(cursor.charFormat(), document()->defaultFont());
    rtf::Document doc = rtf::ReadPlainText(text, run, richedit::FromQtBlock(cursor.block()));
    richedit::InsertDocument(cursor, doc);
    setTextCursor(cursor);
}

long CRichEditCtrl::SelectionLength() const {
    // The distance between anchor and position gives the length whichever way the selection runs.
    return std::abs(textCursor().position() - textCursor().anchor());
}

// --- formatting ---

rtf::CharFormat CRichEditCtrl::SelectionFormat(DWORD* uniform) const {
    // Without a selection the format is the one typing would use, and uniform becomes CFM_ALL.
    // With one, it is the first piece's format, and the mask keeps only the attributes every later
    // piece agrees on, stopping early once nothing is left.
    const QFont font = document()->defaultFont();
    QTextCursor cursor = textCursor();
    std::vector<Piece> pieces;
    if (cursor.hasSelection())
        pieces = PiecesOf(*document(), cursor.selectionStart(), cursor.selectionEnd());
    const QTextCharFormat firstFormat = pieces.empty() ? currentCharFormat() : pieces.front().format;
    rtf::CharFormat first = richedit::FromQtCharFormat(firstFormat, font);
    if (uniform != nullptr) {
        DWORD mask = CFM_ALL;
        for (std::size_t i = 1; i < pieces.size() && mask != 0; ++i)
            mask &= SameAttributes(first, richedit::FromQtCharFormat(pieces[i].format, font));
        *uniform = mask;
    }
    return first;
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
    // Any other structure size is refused: 0 here, false in the setters.
    if (cf.cbSize != sizeof(CHARFORMAT))
        return 0;
    DWORD mask = 0;
    FillCharFormat(SelectionFormat(&mask), cf);
    cf.dwMask = mask;
    return mask;
}

bool CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
    if (cf.cbSize != sizeof(CHARFORMAT))
        return false;
    QTextCursor cursor = textCursor();
    // Without a selection the change goes into the format for what is typed next, and no text
    // changes.
    if (!cursor.hasSelection()) {
        QTextCharFormat format = currentCharFormat();
        ApplyCharFormat(cf, format);
        setCurrentCharFormat(format);
        return true;
    }
    // Each piece keeps its own attributes apart from those the mask names. The single edit block
    // makes the whole change one undo step.
    std::vector<Piece> pieces = PiecesOf(*document(), cursor.selectionStart(), cursor.selectionEnd());
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (Piece& piece : pieces) {
        ApplyCharFormat(cf, piece.format);
        edit.setPosition(piece.start);
        edit.setPosition(piece.end, QTextCursor::KeepAnchor);
        edit.setCharFormat(piece.format);
    }
    edit.endEditBlock();
    return true;
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const {
    if (pf.cbSize != sizeof(PARAFORMAT))
        return 0;
    QTextCursor cursor = textCursor();
    // The paragraph format reported is that of the selection's first block. The mask keeps only
    // attributes every block up to the one holding the selection end agrees on.
    QTextBlock block = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    rtf::ParaFormat first = richedit::FromQtBlock(block);
    DWORD mask = PFM_NUMBERING | PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_TABSTOPS;
    while (block.isValid() && block != last) {
        block = block.next();
        if (block.isValid())
            mask &= SameParagraphAttributes(first, richedit::FromQtBlock(block));
    }
    pf.dwMask = mask;
    pf.wNumbering = first.bullet ? PFN_BULLET : 0;
    pf.wReserved = 0;
    pf.dxStartIndent = first.startIndent;
    pf.dxRightIndent = first.rightIndent;
    pf.dxOffset = first.offset;
    pf.wAlignment = static_cast<WORD>(first.alignment);
    // Tab stops are always reported as none.
    pf.cTabCount = 0;
    std::fill(std::begin(pf.rgxTabs), std::end(pf.rgxTabs), 0);
    return mask;
}

bool CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) {
    if (pf.cbSize != sizeof(PARAFORMAT))
        return false;
    // Invalid alignment or numbering is refused before any block changes, so a rejected call
    // changes nothing.
    if ((pf.dwMask & PFM_ALIGNMENT) && (pf.wAlignment < PFA_LEFT || pf.wAlignment > PFA_JUSTIFY))
        return false;
    if ((pf.dwMask & PFM_NUMBERING) && pf.wNumbering != 0 && pf.wNumbering != PFN_BULLET)
        return false;
    auto clampIndent = [](long v) { return static_cast<int>(std::clamp<long>(v, -kMaxIndent, kMaxIndent)); };
    QTextCursor cursor = textCursor();
    QTextBlock block = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (;;) {
        rtf::ParaFormat para = richedit::FromQtBlock(block);
        // An absolute start indent wins over PFM_OFFSETINDENT. The offset form adds to each
        // block's own indent, so 720 plus 360 gives 1080. Every indent is clamped to ±31680.
        if (pf.dwMask & PFM_STARTINDENT)
            para.startIndent = clampIndent(pf.dxStartIndent);
        else if (pf.dwMask & PFM_OFFSETINDENT)
            para.startIndent = clampIndent(static_cast<long>(para.startIndent) + pf.dxStartIndent);
        if (pf.dwMask & PFM_RIGHTINDENT)
            para.rightIndent = clampIndent(pf.dxRightIndent);
        if (pf.dwMask & PFM_OFFSET)
            para.offset = clampIndent(pf.dxOffset);
        if (pf.dwMask & PFM_ALIGNMENT)
            para.alignment = pf.wAlignment;
        if (pf.dwMask & PFM_NUMBERING)
            para.bullet = pf.wNumbering == PFN_BULLET;
        QTextBlockFormat format = block.blockFormat();
        richedit::ApplyParaFormat(para, format);
        edit.setPosition(block.position());
        edit.setBlockFormat(format);
        richedit::SetBullet(block, para.bullet);
        // The loop ends at the block holding the selection end, or at the document's last block.
        if (block == last || !block.next().isValid())
            break;
        block = block.next();
    }
    edit.endEditBlock();
    return true;
}

// --- editing ---

void CRichEditCtrl::Copy() {
    copy();
}

void CRichEditCtrl::Cut() {
    // Cut, Paste and Clear do nothing in a read-only control, while Copy always works.
    if (!isReadOnly())
        cut();
}

void CRichEditCtrl::Paste() {
    if (!isReadOnly())
        paste();
}

void CRichEditCtrl::Clear() {
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    // Clear removes only selected text, and without a selection nothing is deleted.
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
}

bool CRichEditCtrl::Undo() {
    // Returns false when there is nothing to undo, true after one undo step.
    if (!document()->isUndoAvailable())
        return false;
    undo();
    return true;
}

bool CRichEditCtrl::CanUndo() const {
    return document()->isUndoAvailable();
}

void CRichEditCtrl::EmptyUndoBuffer() {
    document()->clearUndoRedoStacks();
}

bool CRichEditCtrl::GetModify() const {
    return document()->isModified();
}

void CRichEditCtrl::SetModify(bool modified) {
    document()->setModified(modified);
}

bool CRichEditCtrl::SetReadOnly(bool readOnly) {
    setReadOnly(readOnly);
    return true;
}

void CRichEditCtrl::LimitText(long chars) {
    // A limit of zero or below resets it to kResetTextLimit.
    m_textLimit = chars > 0 ? chars : kResetTextLimit;
}

DWORD CRichEditCtrl::SetEventMask(DWORD mask) {
    // Returns the mask that was in force before.
    return std::exchange(m_eventMask, mask);
}

// Only these five messages act, EM_UNDO answering 1 when it undid something. Every other message
// is answered with 0.
LRESULT CRichEditCtrl::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_COPY: Copy(); return 0;
    case WM_CUT: Cut(); return 0;
    case WM_PASTE: Paste(); return 0;
    case WM_CLEAR: Clear(); return 0;
    case EM_UNDO: return Undo() ? 1 : 0;
    default: return 0;
    }
}

// --- notifications ---

void CRichEditCtrl::OnContentsChanged() {
    // Both signals are suppressed while loading or while m_quiet is above zero. Otherwise Update
    // comes before Change, each only when its mask bit is set.
    if (m_loading || m_quiet > 0)
        return;
    if (m_eventMask & ENM_UPDATE)
        emit Update();
    if (m_eventMask & ENM_CHANGE)
        emit Change();
}

void CRichEditCtrl::NotifySelection() {
    if (m_loading || m_quiet > 0)
        return;
    QTextCursor cursor = textCursor();
    CHARRANGE range{cursor.selectionStart(), cursor.selectionEnd()};
    // SelChange is sent only when the range differs from the last one seen. That range is recorded
    // even while ENM_SELCHANGE is off, so a change made then is not reported later.
    if (range.cpMin == m_lastSelection.cpMin && range.cpMax == m_lastSelection.cpMax)
        return;
    m_lastSelection = range;
    if (!(m_eventMask & ENM_SELCHANGE))
        return;
    SELCHANGE info;
    info.nmhdr = MakeNotifyHeader(this, EN_SELCHANGE);
    info.chrg = range;
    const int length = range.cpMax - range.cpMin;
    // Selection type: empty for 0 characters, SEL_TEXT for 1, and SEL_TEXT|SEL_MULTICHAR for more.
    info.seltyp = length == 0 ? SEL_EMPTY : length == 1 ? SEL_TEXT : (SEL_TEXT | SEL_MULTICHAR);
    LRESULT result = 0;
    emit SelChange(&info, &result);
}

// --- input ---

void CRichEditCtrl::OnRButtonDown(UINT, POINT) {
    // The stored right-click reaches QTextEdit only when this runs inside mousePressEvent. A call
    // from elsewhere finds no event and does nothing.
    if (m_mouseEvent != nullptr)
        QTextEdit::mousePressEvent(m_mouseEvent);
}

void CRichEditCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    UINT flags = MK_RBUTTON;
    if (event->buttons() & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    const QPoint at = event->position().toPoint();
    // The outer event is saved and put back, so a nested right-click restores the right pointer.
    QMouseEvent* outer = std::exchange(m_mouseEvent, event);
    OnRButtonDown(flags, POINT{at.x(), at.y()});
    m_mouseEvent = outer;
}

void CRichEditCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event suppresses QTextEdit's own context menu.
    event->accept();  // the control's menu, if any, comes from OnRButtonDown
}

// The test is the length after the selection is replaced. For example, with a limit of 100, length
// 98, a 3-character selection and 4 inserted, the result is 99, which fits.
bool CRichEditCtrl::FitsLimit(long inserted) const {
    return GetTextLength() - SelectionLength() + inserted <= m_textLimit;
}

void CRichEditCtrl::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Only printable text, Return or Tab without Ctrl or Alt counts as inserting. Deletions and
    // shortcuts always pass through unchecked.
    const bool inserts = !isReadOnly() && !text.isEmpty() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                         (text[0].isPrint() || text[0] == QLatin1Char('\r') || text[0] == QLatin1Char('\t'));
    // A key that would exceed the limit beeps and is swallowed, inserting nothing.
    if (inserts && !FitsLimit(text.size())) {
        MessageBeep(0);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool CRichEditCtrl::canInsertFromMimeData(const QMimeData* source) const {
    if (!HasPasteData(source))
        return false;
    // RTF data is accepted first, and otherwise plain text. The paste data check must pass before
    // either.
    for (const char* type : kRtfMimeTypes)
        if (source->hasFormat(QLatin1String(type)))
            return true;
    return source->hasText();
}

QMimeData* CRichEditCtrl::createMimeDataFromSelection() const {
    QTextCursor cursor = textCursor();
    rtf::Document text = richedit::TakeDocument(*document(), cursor.selectionStart(), cursor.selectionEnd());
    auto* mime = new QMimeData;
    const std::string rtfText = rtf::WriteRtf(text);
    const QByteArray bytes(rtfText.data(), static_cast<qsizetype>(rtfText.size()));
    for (const char* type : kRtfMimeTypes)
        mime->setData(QLatin1String(type), bytes);
    // The plain-text copy uses "\n" line ends, beside the RTF under both types.
    mime->setText(QString::fromStdString(rtf::WritePlainText(text, "\n")));
    return mime;
}

void CRichEditCtrl::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !HasPasteData(source))
        return;
    QTextCursor cursor = textCursor();
    rtf::Document text;
    bool found = false;
    // The first RTF type present wins. Plain text is read only when none is there, and takes the
    // cursor's character and paragraph formats.
    for (const char* type : kRtfMimeTypes) {
        if (source->hasFormat(QLatin1String(type))) {
            const QByteArray bytes = source->data(QLatin1String(type));
            text = rtf::ReadRtf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            found = true;
            break;
        }
    }
    if (!found) {
        if (!source->hasText())
            return;
        rtf::CharFormat run = richedit::FromQtCharFormat(cursor.charFormat(), document()->defaultFont());
        text = rtf::ReadPlainText(source->text().toStdString(), run, richedit::FromQtBlock(cursor.block()));
    }
    // A paste that would exceed the limit is refused whole with a beep, never cut short.
    if (!FitsLimit(richedit::DocumentLength(text))) {
        MessageBeep(0);
        return;
    }
    richedit::InsertDocument(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}
