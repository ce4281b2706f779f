/*
 * Shows a fixed list of point display states, each beside its symbol from the point-symbol image
 * list. The constructor lays out the list and a Close button that calls OnOK; OnInitDialog builds
 * the image list on first use and fills the rows from kRows.
 */
#include "store/anatomy/PointLegendDialog.h"

#include "store/anatomy/PointSymbols.h"
#include "widgets/ListCtrl.h"

#include <QPushButton>

namespace {

struct LegendRow {
    const char* text;
    int symbol;
};

// Symbol indices 7 to 10 are not listed; the special states 11 to 17 follow 0 to 6 in the same
// order.
constexpr LegendRow kRows[] = {
    {"Normal", 0},          {"Mouseover", 1},          {"Selected", 2},          {"Protocol", 3},
    {"Meridian", 4},        {"Branch", 5},             {"Disabled", 6},          {"Normal special", 11},
    {"Mouseover special", 12}, {"Selected special", 13}, {"Protocol special", 14}, {"Meridian special", 15},
    {"Branch special", 16}, {"Disabled special", 17},
};

// Dialog units of the dialog's font in pixels.
int DluX(int x) { return x * 3 / 2; }
int DluY(int y) { return y * 13 / 8; }

}  // namespace

CPointLegendDialog::CPointLegendDialog(QWidget* parent)
    : CDialog(IDD, parent), m_listSymbols(new CListCtrl(this)) {
    setWindowTitle(QStringLiteral("Point Protocol Legend"));
    setFixedSize(DluX(108), DluY(172));

    SetControlId(m_listSymbols, IDC_LIST_SYMBOLS);
    m_listSymbols->ModifyStyle(LVS_TYPEMASK, LVS_LIST | LVS_NOCOLUMNHEADER);
    m_listSymbols->setGeometry(DluX(7), DluY(7), DluX(94), DluY(133));

    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    SetControlId(close, IDOK);
    close->setDefault(true);
    close->setGeometry(DluX(51), DluY(151), DluX(50), DluY(14));
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CPointLegendDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The image list is made only once, so running OnInitDialog again reuses it; the old rows are
    // deleted first so they are not listed twice.
    if (!m_imageList.IsCreated())
        CreatePointSymbolList(m_imageList);
    m_listSymbols->SetImageList(&m_imageList, LVSIL_SMALL);
    m_listSymbols->DeleteAllItems();
    int row = 0;
    for (const LegendRow& item : kRows)
        m_listSymbols->InsertItem(row++, item.text, item.symbol);
    raise();
    return true;
}
