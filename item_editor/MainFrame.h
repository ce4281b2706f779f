// CMainFrame: the item editor's main window. Two columns in a splitter - the master
// item grid (CMainListForm) on the left, the item tab form (CTabsForm) on the
// right - with the menu, the tool bar and the status bar. Commands carry their
// numeric ids; the list form handles the database, record and item commands, the
// frame import, export and help.
//
// Contract:
//  - The title is "Tovric Item Database Editor -- " and the database file's name.
//  - ActivateFrame, the first time: "AlwaysOnTop" and a valid ten-integer
//    "MainFramePos" of section "Settings" are applied, then the left column gets
//    "SplitterPos" pixels (default 200, at least 100).
//  - Closing asks the list form to settle unsaved edits (Cancel keeps the window
//    open); a close that passes writes "MainFramePos", "AlwaysOnTop" and
//    "SplitterPos" and announces Closed.
//  - TovricEscMsg goes on to the list form; TovricNewSourceMsg reloads the list
//    form and sets the title; TovricUpdateTitleMsg sets the title.
//  - Help: Contents, Search and Index open the guide's contents, search page and
//    index; F1 and the tool bar's Help button the frame's page; Shift+F1 starts
//    What's This mode, whose texts come from the guide.
#pragma once

#include "item_editor/HelpTopics.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/WindowMessages.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>

class CItemModel;
class CMainListForm;
class CTabsForm;
class QAction;
class QMenu;
class QSplitter;
class QToolBar;

inline constexpr const char* kTitlePrefix = "Tovric Item Database Editor";

class CMainFrame : public CMessageTarget<QMainWindow> {
    Q_OBJECT
public:
    explicit CMainFrame(CItemModel& model);
    ~CMainFrame() override;

    void ActivateFrame();
    void UpdateTitle();
    void OnImportItems();
    void OnExportItems();
    // Help contents, index and search: the guide's contents, index and search page.
    void OnHelp(HelpEntry entry);
    void SetHelpFilePath(std::string path) { m_strHelpFilePath = std::move(path); }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    CMainListForm* ListForm() const { return m_pListForm; }
    CTabsForm* TabsForm() const { return m_pTabsForm; }
    QSplitter* Splitter() const { return m_pSplitter; }
    QAction* FindAction(int id) const;
    bool IsAlwaysOnTop() const { return m_bAlwaysOnTop != 0; }

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int id, const char* text, const char* prompt, std::function<void()> handler);
    void SavePlacement();

    CItemModel& m_model;
    QSplitter* m_pSplitter;
    CMainListForm* m_pListForm;
    CTabsForm* m_pTabsForm;
    QToolBar* m_pToolBar = nullptr;
    std::map<int, QAction*> m_actions;
    int m_bFirstActivation = 1;
    int m_bAlwaysOnTop = 0;
    std::string m_strHelpFilePath;
};
