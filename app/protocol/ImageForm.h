// CImageForm: the main program's point-testing pane. Two tool bars at the top (the
// "Image" and "Protocol" drop-down buttons; Branch, Item Link, Alt view and Audio),
// the anatomy view in the middle and a combo box of the shown picture's points at
// the bottom. It turns its buttons, menus and the combo box into calls of the
// program's protocol model (model 0) and follows the model's notifications.
//
// Commands: the form offers every command first to its anatomy view, then handles
// it itself (OnCmdMsg), so the main frame can route protocol and image commands
// from its menus to it: 6000-6999 (image by index), 7000-7999 (protocol by index),
// 38001, 36018, 36012-36017 and 36007. UpdateControls refreshes the buttons' states
// through the same update handlers.
#pragma once

#include "app/core/CommandIds.h"
#include "platform/mvc/MvcDefObserver.h"
#include "widgets/CmdUI.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class CAnatomyView;
class CProtocolModel;
class CSessionModel;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;

// Control ids.
inline constexpr unsigned IDC_POINT_COMBO = 3090;
inline constexpr unsigned IDR_IMAGE_BAR = 59402;
inline constexpr unsigned IDR_BUTTON_BAR = 59404;

class CImageForm : public QWidget, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    // `model`: the protocol model (the program's model 0); `session`: the session
    // model. The program hands both in; without them the form shows nothing.
    explicit CImageForm(QWidget* parent = nullptr, CProtocolModel* model = nullptr, CSessionModel* session = nullptr);
    ~CImageForm() override;

    // Registers in the main frame's routing slot, fills the combo box, attaches to
    // the model and refreshes the protocol; once.
    void OnInitialUpdate();

    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    // Runs the update handlers of the bar buttons.
    void UpdateControls();

    CAnatomyView* GetAnatomyView() const { return m_pView; }
    QComboBox* GetPointCombo() const { return m_pCombo; }
    QMenu* GetImageMenu() const { return m_pImageMenu; }
    QMenu* GetProtocolMenu() const { return m_pProtocolMenu; }
    QToolButton* GetButton(unsigned id) const;
    // The point box's entry of a point: "code: description", its code trimmed; the
    // code alone when it has no description.
    static std::string EntryText(const class CAnatomyPoint* point);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildImageMenu();
    void BuildProtocolMenu();
    void FillCombo();
    void RecalcLayout();
    void OnComboSelection(int index);
    void ToggleAlternateView();
    void EditProtocols();
    bool IsItemTesting() const;

    CProtocolModel* m_pModel;
    CSessionModel* m_pSessionModel;
    QComboBox* m_pCombo = nullptr;
    QFont m_font;
    QFont m_boldFont;
    QFont m_largeBoldFont;
    QToolBar* m_pImageBar = nullptr;
    QToolBar* m_pButtonBar = nullptr;
    QMenu* m_pImageMenu = nullptr;
    QMenu* m_pProtocolMenu = nullptr;
    std::vector<std::pair<long, std::string>> m_menuProtocols;   // SID and name of each entry
    std::string m_strLastPointText;
    int m_bInitialised = 0;
    QPointer<QWidget> m_pFrame;   // the main window registered with
    CAnatomyView* m_pView = nullptr;
};
