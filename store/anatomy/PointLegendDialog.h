// CPointLegendDialog: "Point Protocol Legend", the small dialog that explains the
// point symbols of the anatomy pictures - the fourteen display states, each with
// the symbol the pictures draw for it (the blink frames are not listed). The
// anatomy window constructs it with itself as parent and shows it.
#pragma once

#include "platform/ui/Dialog.h"
#include "widgets/ImageList.h"

class CListCtrl;

class CPointLegendDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1400 };
    static constexpr int IDC_LIST_SYMBOLS = 4015;

    explicit CPointLegendDialog(QWidget* parent = nullptr);

    // Fills the list with the fourteen states and raises the dialog.
    bool OnInitDialog() override;

    CListCtrl* m_listSymbols;
    CImageList m_imageList;
};
