// CImagePropertiesPage: the "General" page that shows one anatomy image record
// read-only - name, code, width, height, uncompressed size, number of points, the
// detail ("Alternate View") flag and the notes. CTovricImage::PropertiesDialog
// shows it alone in a modal property sheet captioned "<name> Properties", with OK
// and Cancel and without Apply or Help; nothing is written back.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

class CTovricImage;

class CImagePropertiesPage : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1415 };
    static constexpr int IDC_IMAGE_NAME = 4029;
    static constexpr int IDC_IMAGE_CODE = 4031;
    static constexpr int IDC_WIDTH = 4032;
    static constexpr int IDC_HEIGHT = 4033;
    static constexpr int IDC_UNCOMPRESSED_SIZE = 4034;
    static constexpr int IDC_NUMBER_OF_POINTS = 4035;
    static constexpr int IDC_ALTERNATE_VIEW = 4069;
    static constexpr int IDC_NOTES = 4014;

    explicit CImagePropertiesPage(QWidget* parent = nullptr);

    // The page's values from a record.
    void SetFromImage(const CTovricImage& image);
    // Moves the values into the controls, or (saveAndValidate) back from them.
    void UpdateData(bool saveAndValidate);
    bool OnInitDialog() override;

    std::string m_strImageName;
    std::string m_strImageCode;
    std::string m_strNotes;
    bool m_bDetailImage = false;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nUncompressedSize = 0;
    int m_nPointCount = 0;
};
