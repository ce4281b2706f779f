/*
 * Wraps the list box editor and passes each of its item callbacks on as a message sent to a notify
 * object. The notify object is held in a QPointer, so once it is destroyed the pointer reads as
 * null and messages stop.
 */
#include "widgets/PrefsOrderedListbox.h"

#include "platform/ui/WindowMessages.h"

CPrefsOrderedListbox::CPrefsOrderedListbox(QWidget* parent) : CListBoxEditor(parent) {}

void CPrefsOrderedListbox::Initialize(QObject* notify, DWORD options) {
    m_pNotify = notify;
    m_dwOptions = options;
    SetEditable(options != 0);
}

int CPrefsOrderedListbox::InsertNewItem(int index, const std::string& text) {
    const int row = InsertItem(index, text, 0);
    SetCurSel(row);
    Notify(WM_ITEM_ADDED, row);
    EditItem(row);
    return row;
}

LRESULT CPrefsOrderedListbox::Notify(UINT message, int index) {
    return m_pNotify ? SendMessage(m_pNotify, message, 0, static_cast<LPARAM>(index)) : 0;
}

void CPrefsOrderedListbox::OnItemMoved(int /*oldIndex*/, int /*newIndex*/, const std::string& /*text*/) {
    // A move is reported with lParam 0, without the indexes.
    Notify(WM_ITEM_MOVED, 0);
}

bool CPrefsOrderedListbox::OnItemDelete(int index, const std::string& /*text*/) {
    // With no notify object nothing is sent and the deletion is refused; otherwise only a zero
    // reply allows it.
    return m_pNotify && Notify(WM_ITEM_DELETE, index) == 0;
}

void CPrefsOrderedListbox::OnItemAdded(int index, const std::string& /*text*/) { Notify(WM_ITEM_ADDED, index); }

void CPrefsOrderedListbox::OnItemRenamed(int index, const std::string& /*oldText*/, const std::string& /*newText*/) {
    Notify(WM_ITEM_RENAMED, index);
}
