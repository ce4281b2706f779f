// The small dialogs of the main program's shell:
//  - CItemFontDialog ("Item Font"): the font and size of the item list. Every
//    change of the font or size box (or a step of the spin) goes to the session
//    model at once, which announces it so the item list redraws; OK and Cancel
//    only close, so Cancel keeps what was changed. A face that is not installed
//    shows the sample in the fallback "MS Sans Serif", 16 high, 8 wide, extra-bold.
//  - CItemDbPropertyPage ("General"): the item database's file and its number of
//    items, read-only; ShowItemDatabaseProperties shows it in the sheet "Item
//    Database Properties" without Apply and Help.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"

#include <QFont>

#include <string>

class CFontCombo;
class CComboBox;
class CSessionModel;
class QLineEdit;
class QToolButton;

class CItemFontDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1016 };
    static constexpr int IDC_SPIN = 3264;
    static constexpr int IDC_SIZE = 3252;
    static constexpr int IDC_FONT = 3249;
    static constexpr int IDC_SAMPLE = 3145;
    // The up and down arrows of the spin.
    static constexpr int IDC_SPIN_UP = 32641;
    static constexpr int IDC_SPIN_DOWN = 32642;

    explicit CItemFontDialog(CSessionModel* sessionModel, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    // The spin's arrows: +1 up (next larger size), -1 down.
    void OnDeltaposSpin(int delta);
    void OnSelChange();

    const QFont& GetSampleFont() const { return m_SampleFont; }

    std::string m_strSample;

private:
    void ShowSample();

    CSessionModel* m_pSessionModel;
    CFontCombo* m_pFontCombo = nullptr;
    CComboBox* m_pSizeCombo = nullptr;
    QLineEdit* m_pSample = nullptr;
    QFont m_SampleFont;
};

class CItemDbPropertyPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1000 };
    static constexpr int IDC_DISK_FILE = 3204;
    static constexpr int IDC_NUMBER_OF_ITEMS = 3207;

    explicit CItemDbPropertyPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    bool OnInitDialog() override;

    std::string m_strDiskFile;
    int m_nNumberOfItems = 0;
};

// The item database's properties in their modal sheet.
int ShowItemDatabaseProperties(const std::string& diskFile, int numberOfItems, QWidget* parent = nullptr);
