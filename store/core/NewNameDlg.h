// CNewNameDlg: the one-field name-entry dialog with a prompt. The caller sets
// m_strPrompt and m_strName, runs the dialog modally and reads m_strName after OK.
#pragma once

#include "platform/ui/Dialog.h"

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

    bool OnInitDialog() override;
    void OnOK() override;

private:
    QLabel* m_prompt;
    QLineEdit* m_name;
};
