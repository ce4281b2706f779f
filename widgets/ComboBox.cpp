// The combo box: index operations over the QComboBox model, and owner drawing
// through a delegate for the list and paintEvent for the selection field.
#include "widgets/ComboBox.h"

#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// Two per-entry model roles: the caller's item data, and an entry height once it has been measured
// or set.
constexpr int kDataRole = Qt::UserRole;
constexpr int kHeightRole = Qt::UserRole + 1;

// Right and bottom are one past the last pixel: left 10, width 5 gives right 15, where
// QRect::right() would say 14.
RECT ToRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

// Hands the drawing and measuring of list entries to the box's owner-draw handlers.
class COwnerDrawDelegate : public QAbstractItemDelegate {
public:
    explicit COwnerDrawDelegate(CComboBox* box) : QAbstractItemDelegate(box), m_box(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The struct's defaults give CtlType ODT_COMBOBOX and a zero itemState for the bits below
        // to be ORed into.
        DRAWITEMSTRUCT info;
        info.CtlID = static_cast<UINT>(GetControlId(m_box));
        info.itemID = static_cast<UINT>(index.row());
        info.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected)
            info.itemState |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            info.itemState |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled))
            info.itemState |= ODS_DISABLED;
        info.hwndItem = m_box;
        info.hDC = painter;
        info.rcItem = ToRect(option.rect);
        info.itemData = m_box->GetItemData(index.row());
        // save/restore keeps the handler's pen, brush and clip changes from leaking into the
        // view's next entry.
        painter->save();
        m_box->DrawItem(&info);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width comes from the view, and the height from EntryHeight, which may call
        // MeasureItem the first time.
        return QSize(option.rect.width(), m_box->EntryHeight(index.row()));
    }

private:
    CComboBox* m_box;
};

CComboBox::CComboBox(QWidget* parent, DWORD style) : CMessageTarget<QComboBox>(parent), m_style(style) {
    ApplyStyle();
    // Qt emits activated only when the user picks an entry, so SetCurSel and SelectString never
    // send SelChange.
    connect(this, &QComboBox::activated, this, [this](int) { emit SelChange(); });
}

CComboBox::~CComboBox() = default;

void CComboBox::ApplyStyle() {
    // The low two bits are the box kind; 3 (CBS_DROPDOWNLIST), and also 0, give no edit field.
    const DWORD kind = m_style & 0x3;
    setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
    if (IsOwnerDrawn()) {
        // The delegate is parented to the box, so the box owns it.
        setItemDelegate(new COwnerDrawDelegate(this));
    }
}

bool CComboBox::Create(DWORD style, const RECT& rect, QWidget* parent, UINT id) {
    m_style = style;
    ApplyStyle();
    setParent(parent);
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    SetControlId(this, static_cast<int>(id));
    CREATESTRUCT cs;
    cs.hwndParent = parent;
    cs.id = id;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = style;
    // A -1 from OnCreate fails Create before show, leaving the box hidden but already parented and
    // placed.
    if (OnCreate(&cs) == -1)
        return false;
    show();
    return true;
}

int CComboBox::OnCreate(CREATESTRUCT*) {
    return 0;
}

LRESULT CComboBox::OnWindowMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

void CComboBox::DrawItem(DRAWITEMSTRUCT*) {}

void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}

// --- strings and data ---

int CComboBox::InsertAt(int index, const std::string& text) {
    // Qt makes the first entry inserted into an empty box current; with signals blocked, that
    // choice is undone without any index-change signal, so adding strings never selects.
    const bool hadSelection = currentIndex() >= 0;
    {
        QSignalBlocker quiet(this);
        insertItem(index, QString::fromStdString(text));
        if (!hadSelection && currentIndex() >= 0)
            setCurrentIndex(-1);
    }
    // After blocking, clears any text the edit field may hold, so an unselected editable box shows
    // an empty field.
    if (!hadSelection && isEditable() && lineEdit() != nullptr)
        lineEdit()->clear();
    return index;
}

int CComboBox::AddString(const std::string& text) {
    int index = count();
    // Inserts before the first entry that is greater ignoring case, so equal strings go after the
    // existing ones. Adding "banana" to "apple", "Cherry" lands at index 1.
    if (m_style & CBS_SORT) {
        for (int i = 0; i < count(); ++i) {
            if (CompareNoCase(text, itemText(i).toStdString()) < 0) {
                index = i;
                break;
            }
        }
    }
    return InsertAt(index, text);
}

int CComboBox::InsertString(int index, const std::string& text) {
    // -1, or any negative index, appends; an index past the end fails rather than clamping.
    if (index < 0)
        index = count();
    if (index > count())
        return CB_ERR;
    return InsertAt(index, text);
}

int CComboBox::DeleteString(UINT index) {
    if (index >= static_cast<UINT>(count()))
        return CB_ERR;
    removeItem(static_cast<int>(index));
    return count();
}

void CComboBox::ResetContent() {
    // Blocking signals keeps the clear from sending index-change signals.
    QSignalBlocker quiet(this);
    clear();
}

int CComboBox::GetCount() const {
    return count();
}

int CComboBox::GetCurSel() const {
    return currentIndex();
}

int CComboBox::SetCurSel(int index) {
    if (index < 0 || index >= count()) {
        // A bad index still clears the selection before reporting CB_ERR.
        setCurrentIndex(-1);
        return CB_ERR;
    }
    setCurrentIndex(index);
    return index;
}

int CComboBox::GetLBText(int index, std::string& text) const {
    if (index < 0 || index >= count())
        return CB_ERR;
    text = itemText(index).toStdString();
    // The length is in bytes of the UTF-8 text, not characters.
    return static_cast<int>(text.size());
}

std::string CComboBox::GetLBText(int index) const {
    std::string text;
    GetLBText(index, text);
    return text;
}

int CComboBox::GetLBTextLen(int index) const {
    std::string text;
    // CB_ERR for a bad index, otherwise the byte length.
    return GetLBText(index, text);
}

int CComboBox::Find(int startAfter, const std::string& text, bool exact) const {
    const int n = count();
    if (n == 0)
        return CB_ERR;
    // The search starts after startAfter and wraps: with 5 entries and startAfter 3, it checks 4,
    // 0, 1, 2, 3. When startAfter is the last entry, the modulo brings the start back to 0.
    const int first = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const std::string item = itemText(i).toStdString();
        const bool match = exact ? EqualsNoCase(item, text)
                                 : item.size() >= text.size() && EqualsNoCase(item.substr(0, text.size()), text);
        if (match)
            return i;
    }
    return CB_ERR;
}

int CComboBox::FindString(int startAfter, const std::string& prefix) const {
    return Find(startAfter, prefix, false);
}

int CComboBox::FindStringExact(int startAfter, const std::string& text) const {
    return Find(startAfter, text, true);
}

int CComboBox::SelectString(int startAfter, const std::string& prefix) {
    const int index = FindString(startAfter, prefix);
    if (index == CB_ERR)
        return CB_ERR;
    return SetCurSel(index);
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    if (index < 0 || index >= count())
        return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(itemData(index, kDataRole).toULongLong());
}

int CComboBox::SetItemData(int index, DWORD_PTR value) {
    if (index < 0 || index >= count())
        return CB_ERR;
    setItemData(index, QVariant::fromValue<qulonglong>(value), kDataRole);
    return CB_OKAY;
}

// --- heights and the drop-down list ---

int CComboBox::EntryHeight(int index) {
    // A stored height, from SetItemHeight or an earlier measure, wins over MeasureItem.
    const QVariant set = itemData(index, kHeightRole);
    if (set.isValid())
        return set.toInt();
    const bool fixed = !(m_style & CBS_OWNERDRAWVARIABLE);
    if (fixed && m_fixedHeight >= 0)
        return m_fixedHeight;
    // The measure starts at the font height, so a MeasureItem that changes nothing, as in the base
    // class, yields that height.
    MEASUREITEMSTRUCT info;
    info.CtlID = static_cast<UINT>(GetControlId(this));
    info.itemID = fixed ? 0 : static_cast<UINT>(index);
    info.itemWidth = static_cast<UINT>(width());
    info.itemHeight = static_cast<UINT>(fontMetrics().height());
    info.itemData = fixed ? 0 : GetItemData(index);
    MeasureItem(&info);
    // A zero from MeasureItem is raised to 1.
    const int height = static_cast<int>(std::max<UINT>(1, info.itemHeight));
    // A fixed box caches one height for all entries; a variable box stores it on the entry.
    if (fixed)
        m_fixedHeight = height;
    else
        setItemData(index, height, kHeightRole);
    return height;
}

int CComboBox::SetItemHeight(int index, UINT height) {
    // Only heights 1 to 255 are accepted.
    if (height == 0 || height > 255)
        return CB_ERR;
    // -1, or any index in a box that is not variable-height, sets the shared height.
    if (index == -1 || !(m_style & CBS_OWNERDRAWVARIABLE)) {
        m_fixedHeight = static_cast<int>(height);
        return CB_OKAY;
    }
    if (index < 0 || index >= count())
        return CB_ERR;
    setItemData(index, static_cast<int>(height), kHeightRole);
    return CB_OKAY;
}

int CComboBox::GetItemHeight(int index) const {
    if (index >= count())
        return CB_ERR;
    // Being const, this cannot call MeasureItem; an entry never measured reports the shared or
    // font height.
    if (index >= 0 && itemData(index, kHeightRole).isValid())
        return itemData(index, kHeightRole).toInt();
    return m_fixedHeight >= 0 ? m_fixedHeight : fontMetrics().height();
}

int CComboBox::SetDroppedWidth(UINT width) {
    // Clamped to 32767; the answer is never below the box's own width.
    m_droppedWidth = static_cast<int>(std::min<UINT>(width, 32767));
    return GetDroppedWidth();
}

int CComboBox::GetDroppedWidth() const {
    return std::max(m_droppedWidth, width());
}

void CComboBox::ShowDropDown(bool show) {
    if (show)
        showPopup();
    else
        hidePopup();
}

void CComboBox::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    // The popup is widened only when the list sits in its own top-level window, and never
    // narrowed.
    if (popup != window() && popup->width() < m_droppedWidth)
        popup->resize(m_droppedWidth, popup->height());
    m_dropped = true;
}

void CComboBox::hidePopup() {
    // CloseUp follows only a list opened through showPopup, so calling hidePopup on a closed box
    // sends nothing.
    const bool wasDropped = m_dropped;
    QComboBox::hidePopup();
    m_dropped = false;
    if (wasDropped)
        emit CloseUp();
}

void CComboBox::paintEvent(QPaintEvent* event) {
    if (!IsOwnerDrawn() || isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the frame and arrow only, with the text and icon cleared; the field's
    // content is left to DrawItem.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DRAWITEMSTRUCT info;
    info.CtlID = static_cast<UINT>(GetControlId(this));
    const int current = currentIndex();
    // With no selection, -1 becomes static_cast<UINT>(-1), the empty-field item, and itemData
    // stays 0.
    info.itemID = static_cast<UINT>(current);
    info.itemState = ODS_COMBOBOXEDIT;
    if (hasFocus())
        info.itemState |= ODS_SELECTED | ODS_FOCUS;
    if (!isEnabled())
        info.itemState |= ODS_DISABLED;
    info.hwndItem = this;
    info.hDC = &painter;
    info.rcItem = ToRect(field);
    info.itemData = current >= 0 ? GetItemData(current) : 0;
    painter.save();
    DrawItem(&info);
    painter.restore();
}
