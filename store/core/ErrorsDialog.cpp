/*
 * Shows the error records of a COM call in a dialog. Init must run first with the object and the
 * interface id used. OnInitDialog asks that object, through ISupportErrorInfo, whether it reports
 * errors for that interface, and only then reads the thread's records. Each record's source
 * becomes a list row at the same index, and choosing a row shows that record's description and
 * GUID. The two fallback texts are registered in the string table when the program starts, so
 * LoadString can find them.
 */
#include "store/core/ErrorsDialog.h"

#include "platform/base/Result.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/TextEdit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <iterator>
#include <stdexcept>

namespace {

const StringResource kStrings[] = {
    {IDS_NO_ERROR_INFORMATION, "An error occurred. However, no specific error information was available."},
    {IDS_UNSPECIFIED_ERROR, "Unspecified error"},
};
// The registrar object is created during static initialisation, so both ids resolve before any
// dialog opens.
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

// The '&' in the text marks a mnemonic, and the buddy receives focus when that mnemonic is used.
QLabel* BuddyLabel(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CErrorsDialog::CErrorsDialog(QWidget* parent)
    : CDialog(IDD, parent), m_source(new QListWidget(this)), m_description(new CPlainTextEdit(this)),
      m_guid(new QLineEdit(this)), m_help(nullptr) {
    setWindowTitle(QStringLiteral("OLE DB Errors Dialog"));
    SetControlId(m_source, IDC_SOURCE);
    SetControlId(m_description, IDC_DESCRIPTION);
    SetControlId(m_guid, IDC_GUID);
    m_source->setSelectionMode(QAbstractItemView::SingleSelection);
    m_source->setSortingEnabled(false);   // an entry's index is its record's index
    m_description->setReadOnly(true);
    m_guid->setReadOnly(true);

    QDialogButtonBox* buttons = CreateOkCancelButtons(false);
    buttons->setOrientation(Qt::Vertical);
    // The Help button is disabled again on every OnInitDialog.
    m_help = buttons->addButton(tr("Help"), QDialogButtonBox::HelpRole);
    SetControlId(m_help, IDHELP);

    auto* layout = new QGridLayout(this);
    layout->addWidget(BuddyLabel("&Source", m_source, this), 0, 0);
    layout->addWidget(m_source, 1, 0, 3, 1);
    layout->addWidget(BuddyLabel("&Description", m_description, this), 0, 1);
    layout->addWidget(m_description, 1, 1);
    layout->addWidget(BuddyLabel("&GUID", m_guid, this), 2, 1);
    layout->addWidget(m_guid, 3, 1);
    layout->addWidget(buttons, 1, 2, 3, 1, Qt::AlignTop);
    m_source->setMinimumWidth(160);
    m_description->setMinimumWidth(300);

    connect(m_source, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
}

CErrorsDialog::~CErrorsDialog() = default;

void CErrorsDialog::Init(IUnknown* pUnk, const IID& iid) {
    m_spUnk = pUnk;
    m_iid = iid;
}

bool CErrorsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_help->setEnabled(false);

    // Each run shows the records afresh, as a newly created dialog would.
    const QSignalBlocker quiet(m_source);
    m_source->clear();
    m_listErrorInfo.clear();

    bool supported = false;
    if (m_spUnk != nullptr) {
        CComPtr<ISupportErrorInfo> support;
        // A failed query, or any answer other than S_OK, leaves supported false and the record
        // list empty.
        if (SUCCEEDED(m_spUnk.QueryInterface(IID_ISupportErrorInfo, &support.p)))
            supported = support->InterfaceSupportsErrorInfo(m_iid) == S_OK;
    }
    if (supported) {
        std::vector<ErrorRecord> records;
        // On any result other than S_OK the records are discarded and the list stays empty.
        if (GetErrorInfo(records) == S_OK)
            m_listErrorInfo = std::move(records);
    }

    if (!m_listErrorInfo.empty()) {
        for (const ErrorRecord& record : m_listErrorInfo)
            m_source->addItem(QString::fromStdString(record.source));
    } else {
        // The placeholder row has no record behind it, and SelectSource shows the no-information
        // text for it.
        m_source->addItem(QString::fromStdString(LoadString(IDS_UNSPECIFIED_ERROR)));
    }

    m_source->setCurrentRow(0);
    m_nSelect = 0;
    SelectSource(0);
    return true;
}

void CErrorsDialog::SelectSource(int nSelect) {
    if (m_listErrorInfo.empty()) {
        m_description->setPlainText(QString::fromStdString(LoadString(IDS_NO_ERROR_INFORMATION)));
        m_guid->clear();
        return;
    }
    // An index outside the records throws, and OnSelChange keeps -1 from reaching this check.
    if (nSelect < 0 || static_cast<std::size_t>(nSelect) >= m_listErrorInfo.size())
        throw std::out_of_range("CErrorsDialog::SelectSource: no error record at this index");
    const ErrorRecord& record = m_listErrorInfo[static_cast<std::size_t>(nSelect)];
    m_description->setPlainText(QString::fromStdString(record.description));
    m_guid->setText(QString::fromStdString(GuidToString(record.guid)));
}

void CErrorsDialog::OnSelChange() {
    // A single-selection list only loses its selection when it is cleared; there is
    // nothing to show then, and an exception must not leave a Qt signal.
    const int row = m_source->currentRow();
    if (row < 0)
        return;
    m_nSelect = row;
    SelectSource(m_nSelect);
}
