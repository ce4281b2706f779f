#include "store/core/DataLoadDialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

// Dialog units of the layout in pixels of the dialog's font: a horizontal unit is a
// quarter of the average character width.
int HorizontalUnits(const QWidget* w, int units) {
    return w->fontMetrics().averageCharWidth() * units / 4;
}

}  // namespace

CDataLoadDialog::CDataLoadDialog(int showStop, QWidget* parent)
    : CMessageTarget<CDialog>(IDD, parent), m_animate(new QProgressBar(this)),
      m_line0(new QLabel(tr("Loading item data..."), this)), m_line1(new QLabel(tr("Static"), this)),
      m_stop(new QPushButton(tr("Cancel"), this)), m_bShowStop(showStop) {
    setWindowTitle(tr("Database Operation"));
    setModal(false);
    SetControlId(m_animate, IDC_ANIMATE);
    SetControlId(m_line0, IDC_LINE0);
    SetControlId(m_line1, IDC_LINE1);
    SetControlId(m_stop, IDC_STOPLOAD);

    // A busy bar stands in for the animation: it runs without knowing how far along
    // the operation is.
    m_animate->setTextVisible(false);
    m_animate->setRange(0, 1);

    const int width = HorizontalUnits(this, 200);
    const int lineHeight = fontMetrics().lineSpacing();
    for (QLabel* line : {m_line0, m_line1}) {
        line->setTextFormat(Qt::PlainText);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->setFixedWidth(width);
    }
    m_line0->setWordWrap(true);
    m_line0->setFixedHeight(2 * lineHeight);
    m_line1->setWordWrap(false);
    m_line1->setFixedHeight(lineHeight);
    m_stop->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_animate, 0, 0, Qt::AlignHCenter);
    layout->addWidget(m_line0, 1, 0);
    layout->addWidget(m_line1, 2, 0);
    layout->addWidget(m_stop, 3, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_stop, &QPushButton::clicked, this, [this] { OnStopload(); });

    // The window exists, visible, as soon as the operation has created it.
    show();
}

CDataLoadDialog::~CDataLoadDialog() {
    DestroyWindow();
}

bool CDataLoadDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_animate->setRange(0, 0);   // play, repeating without end
    m_line1->clear();
    m_stop->setVisible(m_bShowStop != 0);
    CenterWindow();   // once the window has its final size
    return true;
}

LRESULT CDataLoadDialog::OnUserMsg(WPARAM which, LPARAM text) {
    const auto* chars = reinterpret_cast<const char*>(text);
    const QString value = chars != nullptr ? QString::fromUtf8(chars) : QString();
    if (which == 0)
        m_line0->setText(value);
    else if (which == 1)
        m_line1->setText(value);
    return 0;
}

void CDataLoadDialog::SetText(int which, const std::string& text) {
    if (which == 0 || which == 1)
        OnUserMsg(static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(text.c_str()));
}

void CDataLoadDialog::OnStopload() {
    m_bStopLoad = true;
}

bool CDataLoadDialog::DestroyWindow() {
    if (m_destroyed)
        return false;
    m_destroyed = true;
    OnDestroy();
    hide();
    return true;
}

void CDataLoadDialog::OnDestroy() {
    m_animate->setRange(0, 1);
    m_animate->reset();
}

LRESULT CDataLoadDialog::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DATALOAD_SETTEXT)
        return OnUserMsg(wParam, lParam);
    return 0;
}

void CDataLoadDialog::OnOK() {}

void CDataLoadDialog::OnCancel() {}

void CDataLoadDialog::CenterWindow() {
    adjustSize();
    // The frame is known only once the window exists; the whole frame is centred.
    create();
    QRect area;
    if (QWidget* owner = parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) {
        const QRect frame = frameGeometry();
        move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

void PumpMessages() {
    QCoreApplication::processEvents();
}

CPumpClock::CPumpClock(std::chrono::milliseconds interval) : m_interval(interval) {}

bool CPumpClock::PumpWhenDue() {
    if (m_pumped && std::chrono::steady_clock::now() - m_last < m_interval)
        return false;
    m_pumped = true;
    PumpMessages();
    // The next interval starts when this pump is done, so a slow repaint never
    // leaves the load pumping back to back.
    m_last = std::chrono::steady_clock::now();
    return true;
}
