// CListPrintSetup: the "List print" dialog where the user chooses, before a list is
// printed, the fonts and sizes of the page header, the content and the page footer,
// the header, footer and page-number texts, and the four page margins.
//
// Two pages sit in tab 1010: "Headers and Fonts" (font boxes listing the display's
// fonts, size boxes offering 6 to 22 points, the texts) and "Margins" (top, right,
// left, bottom in millimetres, each an edit box with a spin control).
//
// Contract:
//   - The caller fills the public members, runs DoModal and, on IDOK, reads them back.
//   - A font box selects the current name, or its first font when the name is not
//     among the display's fonts. Sizes are read back as integers (0 when the box
//     holds no number).
//   - "Print" refuses a margin outside 0...300 with "Please enter an integer between
//     0 and 300.", shows the Margins page with that box focused, and stays open;
//     nothing is written back until every margin is valid.
//   - "Printer setup" (1013) runs the print-setup dialog through the prompter on the
//     printer given in m_pPrinter (a private one when none is given).
//   - Choosing a header font shows the header text (1058) in that font, its pixel
//     height taken from the header size box.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"  // RECT
#include "platform/ui/Dialog.h"

#include <string>

class CComboBox;
class CFontCombo;
class QLineEdit;
class QPrinter;
class QSpinBox;
class QTabWidget;

class CListPrintSetup : public CDialog {
    Q_OBJECT
public:
    enum {
        IDD = 200,
        IDD_PAGE_FONTS = 201,
        IDD_PAGE_MARGINS = 202,
        IDC_TAB = 1010,
        IDC_PRINTER_SETUP = 1013,
        IDC_MARGIN_LEFT = 1021,
        IDC_MARGIN_BOTTOM = 1027,
        IDC_MARGIN_TOP = 1030,
        IDC_MARGIN_RIGHT = 1031,
        IDC_FOOTER_TEXT = 1050,
        IDC_HEADER_FONT = 1052,
        IDC_HEADER_SIZE = 1053,
        IDC_FOOTER_FONT = 1054,
        IDC_FOOTER_SIZE = 1055,
        IDC_CONTENT_FONT = 1056,
        IDC_CONTENT_SIZE = 1057,
        IDC_HEADER_TEXT = 1058,
        IDC_PAGE_FORMAT = 1059,
    };
    static constexpr int kMinMargin = 0;
    static constexpr int kMaxMargin = 300;

    explicit CListPrintSetup(QWidget* parent = nullptr);
    ~CListPrintSetup() override;

    // In and out: margins in millimetres, font names and point sizes, texts.
    RECT m_rcMargin;
    std::string m_strFontHeader, m_strFontFooter, m_strFontContent;
    int m_nSizeHeader = 12, m_nSizeFooter = 6, m_nSizeContent = 8;
    std::string m_strHeader, m_strFooter, m_strPageFormat;
    // The printer "Printer setup" configures; not owned.
    QPrinter* m_pPrinter = nullptr;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnPrinterSetup();
    void OnSelchangeHeaderFont();

private:
    QWidget* BuildFontsPage();
    QWidget* BuildMarginsPage();
    // False (after telling the user) when the margin box does not hold 0...300.
    bool ReadMargin(QSpinBox* box, std::int32_t& value);

    QTabWidget* m_tab;
    CFontCombo* m_fontHeader = nullptr;
    CFontCombo* m_fontFooter = nullptr;
    CFontCombo* m_fontContent = nullptr;
    CComboBox* m_sizeHeader = nullptr;
    CComboBox* m_sizeFooter = nullptr;
    CComboBox* m_sizeContent = nullptr;
    QLineEdit* m_textHeader = nullptr;
    QLineEdit* m_textFooter = nullptr;
    QLineEdit* m_pageFormat = nullptr;
    QSpinBox* m_marginTop = nullptr;
    QSpinBox* m_marginRight = nullptr;
    QSpinBox* m_marginLeft = nullptr;
    QSpinBox* m_marginBottom = nullptr;
};
