// The "Printing" status window. On Windows the window plays a short animation of a
// printer; a busy bar (a progress bar without range) stands in for it.
#include "widgets/PrintStatus.h"

#include "platform/base/Strings.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// The flag is static, so every status window shares one value, and UserAbort reads it without
// needing a window.
bool CPrintStatus::s_bUserAbort = false;

CPrintStatus::CPrintStatus(QWidget* parent)
    : CDialog(IDD, parent),
      m_animate(new QProgressBar(this)),
      m_text(new QLabel(this)),
      m_text2(new QLabel(this)) {
    // Cleared here because a true left over from an earlier cancelled job would otherwise stop
    // this job after its first page.
    s_bUserAbort = false;
    setWindowTitle(QStringLiteral("Printing"));
    setWindowModality(Qt::ApplicationModal);

    // A range of 0 to 0 makes QProgressBar show its busy animation instead of a percentage.
    m_animate->setRange(0, 0);
    m_animate->setTextVisible(false);
    m_animate->setFixedSize(272, 20);
    SetControlId(m_animate, IDC_ANIMATE);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    SetControlId(m_text, IDC_PRINT_TEXT);
    m_text2->setTextFormat(Qt::PlainText);
    SetControlId(m_text2, IDC_PRINT_TEXT2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(cancel, IDCANCEL);
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_animate, 0, Qt::AlignHCenter);
    layout->addWidget(m_text);
    layout->addWidget(m_text2);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
}

CPrintStatus::~CPrintStatus() = default;

void CPrintStatus::SetJobText(const std::string& title, const std::string& device,
                              const std::string& port) {
    m_text->setText(QString::fromStdString(
        StrFormat("Printing %s on %s %s", title.c_str(), device.c_str(), port.c_str())));
}

bool CPrintStatus::OnInitDialog() {
    // The window is sized first so that rect() already has its laid-out size when it is centred;
    // with no parent and no primary screen, area stays invalid and the window keeps its position.
    adjustSize();
    QRect area;
    if (parentWidget() != nullptr)
        area = parentWidget()->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
    // Restarts the busy animation, which DestroyWindow stops by giving the bar a range of 0 to 1.
    m_animate->setRange(0, 0);
    return true;
}

void CPrintStatus::OnCancel() {
    // The flag is set before the window hides; the job sees it in AbortProc once the event pump
    // returns.
    s_bUserAbort = true;
    DestroyWindow();
}

bool CPrintStatus::DestroyWindow() {
    // A second call, such as the job's own after a Cancel, then changes nothing.
    if (isHidden())
        return false;
    m_animate->setRange(0, 1);  // stops the busy animation
    hide();
    return true;
}
