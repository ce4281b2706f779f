// CNewNameDlg: the one-field name-entry dialog with a prompt. The caller sets
// m_strPrompt and m_strName, runs the dialog modally and reads m_strName after OK.
// The caller that stores the name says how wide its column is (LimitName), and
// the field stops there (widgets/TextLimit.h).
#pragma once

#include "platform/ui/Dialog.h"

#include <cstddef>
#include <string>

class QLabel;
class QLineEdit;

class CNewNameDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1408, IDC_PROMPT = 4030, IDC_NAME = 4029, IDI_PROGRAM = 550 };

    explicit CNewNameDlg(QWidget* parent = nullptr);

    std::string m_strPrompt;
    std::string m_strName;

    // The name keeps at most maxChars characters; `what` names it in the words of
    // a paste cut to fit ("A protocol name").
    void LimitName(std::size_t maxChars, const std::string& what);

    bool OnInitDialog() override;
    void OnOK() override;

private:
    QLabel* m_prompt;
    QLineEdit* m_name;
};
