// CPrefsOrderedListbox: the ordered list editor of the preference pages (dosages,
// potencies, filters, hold trays). It is the list box editor with in-place editing,
// and it tells its notify window (the page) what the user did, as window messages
// sent before the call returns:
//
//   0x432  a row was moved            wParam 0, lParam 0
//   0x433  a row is about to go       wParam 0, lParam its index; a non-zero reply refuses
//   0x434  a row was added            wParam 0, lParam its index
//   0x435  a row was renamed in place wParam 0, lParam its index
//
// Without a notify window nothing is sent and every deletion is refused.
#pragma once

#include "platform/base/Types.h"
#include "widgets/ListBoxEditor.h"

#include <QPointer>

class CPrefsOrderedListbox : public CListBoxEditor {
    Q_OBJECT
public:
    static constexpr UINT WM_ITEM_MOVED = 0x432;
    static constexpr UINT WM_ITEM_DELETE = 0x433;
    static constexpr UINT WM_ITEM_ADDED = 0x434;
    static constexpr UINT WM_ITEM_RENAMED = 0x435;
    // The options every preference page asks for: in-place editing with the new,
    // delete and move actions, their buttons and keys.
    static constexpr DWORD kPageOptions = 0x0F7E;

    explicit CPrefsOrderedListbox(QWidget* parent = nullptr);

    // `notify` hears the four messages; `options` other than 0 allow in-place
    // editing and adding.
    void Initialize(QObject* notify, DWORD options);
    DWORD GetOptions() const { return m_dwOptions; }

    // Inserts `text` at `index` (the end when out of range) with item data 0,
    // selects it, reports it as added (0x434) and starts editing it in place.
    int InsertNewItem(int index, const std::string& text);

protected:
    void OnItemMoved(int oldIndex, int newIndex, const std::string& text) override;
    bool OnItemDelete(int index, const std::string& text) override;
    void OnItemAdded(int index, const std::string& text) override;
    void OnItemRenamed(int index, const std::string& oldText, const std::string& newText) override;

private:
    LRESULT Notify(UINT message, int index);

    QPointer<QObject> m_pNotify;
    DWORD m_dwOptions = 0;
};
