// The modal sheet "Protocol and Meridian Select": its protocol page chooses the
// current protocol and one of its points, its meridian page highlights a meridian
// and chooses one of its points. Both pages call the protocol model directly and
// follow its announcements (4164 point, 4166 protocol, 4168 meridian); choices
// take effect at once, and closing the sheet is all that OK and Cancel do.
//
// Contract:
//  - A check in the upper list selects (protocol) or highlights (meridian) through
//    the model; the model's announcement then moves the check marks, so checking a
//    second protocol unchecks the first. Unchecking a protocol does nothing;
//    unchecking the meridian takes the highlight away.
//  - The lower list shows the points of the upper list's selected row: a
//    protocol's in sequence order (rows naming no known point are skipped), a
//    meridian's in the meridian's order. Selecting a point row selects the point.
//    When the upper list is filled, the current row is selected and its points
//    show, with the model's selected point selected among them.
//  - Each page remembers which list it shows for as long as it lives, so a sheet
//    opened again fills its lists afresh.
//  - The protocol list is made current when the sheet opens and before a checked
//    protocol is selected (CProtocolModel::SelectShownProtocol): a list read again
//    (CLoadProtocolListCmd) is filled again, so renamed protocols show their new names, and a
//    protocol another program deleted since the list was shown is refused in words
//    and leaves the list.
//  - "Edit..." runs the protocol editor; when it ran, the protocol list is filled
//    again.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/PropertySheet.h"

#include <QFont>

#include <string>
#include <vector>

class CAnatomyPoint;
class CListCtrl;
class CProtocolModel;
class QLabel;
struct NMLISTVIEW;

// What both pages share: the name line with its button, the upper list with check
// boxes and the point list below it, attached to the model while the page lives.
class CSelectPageBase : public CPropertyPage, public MvcDefObserver {
    Q_OBJECT
public:
    static constexpr int IDC_CAPTION = 3104;
    static constexpr int IDC_INSTRUCTIONS = 3107;
    static constexpr int IDC_POINT_LABEL = 3124;
    static constexpr const char* kNoneSelected = "-- none selected --";

    ~CSelectPageBase() override;
    bool OnInitDialog() override;

    CListCtrl* GetUpperList() const { return m_pUpper; }
    CListCtrl* GetPointList() const { return m_pPoints; }
    std::string GetNameText() const;
    // The row of the upper list whose item data is `id`; -1 when none.
    int FindUpperRow(long id) const;
    bool IsRowChecked(int row) const;

protected:
    struct Texts {
        const char* caption;
        const char* button;
        const char* instructions;
        const char* pointLabel;
        const char* upperColumn;
        std::initializer_list<const char*> pointColumns;
    };
    CSelectPageBase(UINT templateId, const char* title, CProtocolModel& model, int nameId, int buttonId,
                    int upperId, int pointsId, const Texts& texts, QWidget* parent);

    struct UpperRow {
        long id = 0;
        std::string name;
        std::string description;
    };
    // The upper list's rows, and the model's current one among them.
    virtual std::vector<UpperRow> UpperRows() const = 0;
    virtual bool GetCurrent(UpperRow& current) const = 0;
    // Fills the upper list and checks the current row; its points show once a row
    // is selected.
    void FillUpperList();
    // The upper list's row `row` changed its check mark.
    virtual void OnRowChecked(long id, bool checked) = 0;
    virtual void FillPointList(long id) = 0;
    virtual void OnButton() = 0;

    void OnModelDestroyed(MvcModel* model) override;
    void SetNameText(const std::string& text);
    // Checks exactly that row (none for -1), shows the name and, with `select`,
    // selects the row.
    void CheckOnly(int row, const std::string& name, bool select = true);
    void AddPointRow(CAnatomyPoint* point, std::initializer_list<std::string> texts);
    void SizePointColumns();
    void SelectPointRow(long pid);
    std::string ImageName(const CAnatomyPoint* point) const;

    CProtocolModel* m_pModel;
    CListCtrl* m_pUpper;
    CListCtrl* m_pPoints;
    QLabel* m_pName;
    QFont m_boldFont;
    bool m_bReady = false;
    bool m_bInCheck = false;       // check-box changes are being handled
    bool m_bSelectingRows = false; // the page selects point rows itself
    long m_nShownId = 0;           // whose points the lower list shows

private:
    void OnUpperChanged(const NMLISTVIEW* info);
    void OnPointChanged(const NMLISTVIEW* info);
};

class CProtocolSelectPage : public CSelectPageBase {
    Q_OBJECT
public:
    enum { IDD = 1030 };
    static constexpr int IDC_NAME = 3109;
    static constexpr int IDC_EDIT = 3138;
    static constexpr int IDC_PROTOCOLS = 3061;
    static constexpr int IDC_POINTS = 3055;

    explicit CProtocolSelectPage(CProtocolModel& model, QWidget* parent = nullptr);
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

protected:
    std::vector<UpperRow> UpperRows() const override;
    bool GetCurrent(UpperRow& current) const override;
    void OnRowChecked(long id, bool checked) override;
    void FillPointList(long id) override;
    void OnButton() override;
};

class CMeridianSelectPage : public CSelectPageBase {
    Q_OBJECT
public:
    enum { IDD = 1031 };
    static constexpr int IDC_NAME = 3146;
    static constexpr int IDC_SELECT_NONE = 3156;
    static constexpr int IDC_MERIDIANS = 3151;
    static constexpr int IDC_POINTS = 3153;

    explicit CMeridianSelectPage(CProtocolModel& model, QWidget* parent = nullptr);
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

protected:
    std::vector<UpperRow> UpperRows() const override;
    bool GetCurrent(UpperRow& current) const override;
    void OnRowChecked(long id, bool checked) override;
    void FillPointList(long id) override;
    void OnButton() override;
};

class CProtocolSelectSheet : public CPropertySheet {
    Q_OBJECT
public:
    // The protocol page first, the meridian page second; `meridianPage` opens at the
    // second.
    CProtocolSelectSheet(CProtocolModel& model, bool meridianPage, QWidget* parent = nullptr);
    ~CProtocolSelectSheet() override;

    CProtocolSelectPage m_protocolPage;
    CMeridianSelectPage m_meridianPage;
};

// Commands 36004 (protocol page) and 36003, 36006 (meridian page): the sheet,
// modal, with the test keys off.
int ShowProtocolSheet(CProtocolModel& model, bool meridianPage, QWidget* parent);
