// CLoadOptionsDialog ("Hold Tray Items"): whether to load all hold tray items with
// an archive session; it stays on top of other windows.
#pragma once

#include "platform/ui/Dialog.h"

class CLoadOptionsDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1008 };
    static constexpr int IDC_LOAD_HOLD_TRAY_ITEMS = 3088;

    explicit CLoadOptionsDialog(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    int m_bLoadHoldTrayItems = 0;
};
