// COstrandErrorDialog ("Ostrand Error"): the message of an encoder failure, a hint
// about its usual causes, and Retry and Cancel. Retry sets the result to "Retry"
// and ends the dialog with OK.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

class COstrandErrorDialog : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 1027;
    static constexpr int IDC_MESSAGE = 3027;
    static constexpr int IDC_HINT = 3229;
    static constexpr int IDC_RETRY = 3030;

    explicit COstrandErrorDialog(const std::string& message, QWidget* parent = nullptr);

    // Shows the dialog modally with the test keys off; "Retry" when the user chose
    // Retry, else empty.
    static std::string Run(const std::string& message);

    void OnRetry();

    std::string m_strMessage;
    std::string m_strResult;
};
