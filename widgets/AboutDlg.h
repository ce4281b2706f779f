// CAboutDlg: the about box of every program of the system. Besides the program's
// name, its version, a notice and the maker's web address (both build settings), it
// lists the installed version, size and date of the system's own files and of the
// shared libraries the program has loaded, so that a support call can check an
// installation; the list can be printed.
//
// Rows, in this order:
//  - the system's programs and libraries in the program folder: "Tovric",
//    "Tovcatalog", "Tovsketch", "Tovroute", "libTovbase.so", "libTovkit.so",
//    "libOstlink.so", "libZRTLiveCtrl.so", with the version compiled into each or
//    the lookup's error text ("File not found" for a program not installed);
//  - every other shared library the running program has loaded, by file name and
//    the version its real file name carries, "Error" when none.
// A file whose status can be read shows its size in bytes and its modification
// time in the locale's date and time.
//
// The fonts are 14 pixels high on a desktop exactly 640 pixels wide, else 16. There
// is no system information tool here: its button stays hidden.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

class CHyperLink;
class CListCtrlEx;
class QLabel;
class QPushButton;

class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1024 };
    static constexpr int IDC_SYSTEM_INFO = 3053;
    static constexpr int IDC_PRINT = 3052;
    static constexpr int IDC_FILE_LIST = 3128;
    static constexpr int IDC_VERSION = 3211;
    static constexpr int IDC_PROGRAM_NAME = 3208;
    static constexpr int IDC_NOTICE = 3213;
    static constexpr int IDC_HYPERLINK = 3008;

    // `version`: the program's version text ("4.97.00" for the main program).
    explicit CAboutDlg(std::string version, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    bool OnInitDialog() override;
    // "&Print version list...": the list through a list print job.
    void OnPrintVersionList();

    CListCtrlEx* GetFileList() const { return m_pFileList; }
    int GetFontHeight() const { return m_nFontHeight; }

protected:
    // The desktop's width in pixels.
    virtual int GetDesktopWidth() const;

private:
    void AddRow(const std::string& name, const std::string& path, bool ownFile, const std::string& version = {});

    std::string m_strVersion;
    int m_nFontHeight = 16;
    std::string m_strSysInfoPath;
    QPushButton* m_pSysInfo = nullptr;
    CListCtrlEx* m_pFileList = nullptr;
    QLabel* m_pVersion = nullptr;
    QLabel* m_pProgramName = nullptr;
    QLabel* m_pNotice = nullptr;
    CHyperLink* m_pHyperLink = nullptr;
};
