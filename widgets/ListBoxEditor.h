// CListBoxEditor: an ordered list box under a title and a header of buttons (new,
// delete, move up, move down) that edits its rows in place and reorders them. The
// protocol editor's step list and the preferences' ordered lists are made of it.
//
// Contract:
//  - Each row has a text and a number (item data); the editor never looks at the
//    number.
//  - Moves work on the selected row: up when it is not the first, down when it is
//    not the last; the moved row stays selected at its new index, and each move is
//    reported once through OnItemMoved after it happened.
//  - A deletion works on the selected row; OnItemDelete is asked first and may
//    refuse it; OnItemDeleted follows once the row is gone. The row after it (else
//    the one before) becomes selected.
//  - In-place editing (SetEditable) lets the user change a row's text (F2 or a
//    double click) and add one (Insert or the new button); OnItemRenamed and
//    OnItemAdded report what was kept. An empty new row is dropped. Without it the
//    new button is hidden and the rows' texts are the program's.
//  - Keys: Delete deletes, Ctrl+Up and Ctrl+Down move, F2 edits, Insert adds.
#pragma once

#include <QWidget>

#include <cstddef>
#include <string>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

class CListBoxEditor : public QWidget {
    Q_OBJECT
public:
    explicit CListBoxEditor(QWidget* parent = nullptr);
    ~CListBoxEditor() override;

    void SetTitle(const std::string& title);
    std::string GetTitle() const;
    void SetEditable(bool editable);
    // The rows' texts keep at most maxChars characters (the column they are stored
    // in): the in-place editor stops there (widgets/TextLimit.h).
    void SetTextWidth(std::size_t maxChars, const std::string& what);
    bool IsEditable() const { return m_bEditable; }
    QListWidget* GetListBox() const { return m_pList; }

    // Rows.
    int AddItem(const std::string& text, long itemData);
    // Puts the row at `index` (at the end when out of range), without reporting it;
    // its index.
    int InsertItem(int index, const std::string& text, long itemData);
    void SetItemText(int index, const std::string& text);
    void SetItemData(int index, long itemData);
    int GetCount() const;
    std::string GetItemText(int index) const;
    long GetItemData(int index) const;
    // The first row with that number, or -1.
    int FindItemData(long itemData) const;
    void RemoveAll();
    // Removes the row without asking or reporting (the program's own change).
    bool RemoveItem(int index);
    int GetCurSel() const;
    void SetCurSel(int index);

    // The operations of the header buttons and keys; true when something changed.
    bool MoveItemUp();
    bool MoveItemDown();
    bool DeleteItem();
    // Starts editing a new row at the end (editable lists only).
    bool EditNewItem();
    bool EditItem(int index);

protected:
    // Notifications, after the fact unless said otherwise.
    virtual void OnItemMoved(int oldIndex, int newIndex, const std::string& text);
    // Before the row goes; false keeps it.
    virtual bool OnItemDelete(int index, const std::string& text);
    // The row is gone.
    virtual void OnItemDeleted(int index, const std::string& text);
    virtual void OnItemAdded(int index, const std::string& text);
    virtual void OnItemRenamed(int index, const std::string& oldText, const std::string& newText);

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool MoveItem(int from, int to);
    // Follows the in-place editors of the list's item delegate.
    void WatchEditors();
    void OnItemChanged(QListWidgetItem* item);
    void UpdateButtons();

    QLabel* m_pTitle;
    QListWidget* m_pList;
    QToolButton* m_pNew;
    QToolButton* m_pDelete;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    bool m_bEditable = false;
    // The row being added by EditNewItem, and the text a row had before its edit.
    QListWidgetItem* m_pAdding = nullptr;
    std::string m_strBeforeEdit;
};
