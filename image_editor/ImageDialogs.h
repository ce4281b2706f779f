// The image list form's dialogs. CNewImageDlg asks for a new image's name and
// code; CImagePropertiesDialog edits an image's texts and loads or saves its
// bitmap, showing the image in an anatomy view with a model of its own;
// CImageOpenDlg is the open dialog with a thumbnail preview beside the file list
// (CThumbnailFrame).
//
// Contract (Load Bitmap):
//  - Only device-independent bitmaps are stored: the file is read as a BMP file
//    through the pictures' archive form; its sides must be 1 to 32767 pixels
//    (the 16-bit Width and Height columns), checked before anything is stored.
//  - The picture goes into the recordset's row of the image (moved to by its
//    key) and the row is written at once; "Image successfully saved in
//    database." follows the write. A file that cannot be read, or a write that
//    fails, leaves the row and the shown picture as they were; the one message is
//    the reason ("Unable to read file.", the write's error), or "Error saving
//    image data to database." for a write that failed without one. A sound file
//    of a kind that is not stored (another picture format, a BMP of a header,
//    compression or bit count not read, a picture too large) says what it is and
//    what to do instead.
//  - Save Bitmap writes the shown picture as a BMP file under a temporary name
//    renamed over the chosen one when whole.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Prompter.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>

#include <memory>
#include <string>

class CAnatomyView;
class CKeysetRecordset;
class CProtocolDatabase;
class CProtocolModel;
class QPushButton;

inline constexpr const char* kImageSavedText = "Image successfully saved in database.";
inline constexpr const char* kUnableToReadText = "Unable to read file.";
inline constexpr const char* kErrorSavingText = "Error saving image data to database.";
// Load Bitmap into a picture another program deleted; %s: the picture's name.
inline constexpr const char* kPictureDeletedLoadText =
    "Another program deleted the picture '%s' since it was shown here, so the bitmap was not stored.";
inline constexpr const char* kNoThumbnailText = "No Thumbnail";
// What Load Bitmap offers: every picture its preview shows, each kind, any file.
// Only BMP (DIB) pictures are stored; another kind is refused with kOnlyBmpText.
inline constexpr const char* kBitmapFilter =
    "All Pictures (*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.jfif;*.tif;*.tiff;*.gif;*.pcx;*.tga)|"
    "*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.jfif;*.tif;*.tiff;*.gif;*.pcx;*.tga|"
    "Bitmap Files (*.bmp)|*.bmp|Dib Files (*.dib)|*.dib|"
    "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
    "TIFF Files (*.tif;*.tiff)|*.tif;*.tiff|GIF Files (*.gif)|*.gif|"
    "PCX Files (*.pcx)|*.pcx|TGA Files (*.tga)|*.tga|"
    "All Files (*.*)|*.*||";
inline constexpr const char* kOnlyBmpText = "Only BMP pictures can be stored; save this picture as BMP first.";
// A sound BMP file of a kind no picture is stored as: what it is, and what to do.
// Damaged files are "Unable to read file.".
inline constexpr const char* kOs2BitmapText =
    "This is an OS/2 bitmap, which cannot be stored. Save the picture as a Windows BMP (24 bits per pixel) and load "
    "that.";
inline constexpr const char* kBmpHoldsOtherKindText =
    "This BMP file holds a %s picture inside, which cannot be stored. Save the picture as an uncompressed BMP (24 "
    "bits per pixel) and load that.";
inline constexpr const char* kBmpCompressionText =
    "This BMP file is compressed in a way that cannot be read (compression %u). Save the picture as an uncompressed "
    "BMP (24 bits per pixel) and load that.";
inline constexpr const char* kBmpBitCountText =
    "This BMP file has %u bits per pixel, which cannot be stored. Save the picture as a BMP of 24 bits per pixel and "
    "load that.";
inline constexpr const char* kBmpTooLargeText =
    "This picture of %d x %d pixels is too large to store: at most 32767 pixels a side and %lld pixels in all. Make "
    "it smaller and load it again.";

// The dialogs' places in the user guide (F1).
inline constexpr const char* kNewImageHelpTopic = "tovsketch.html#new-image";
inline constexpr const char* kImagePropertiesHelpTopic = "tovsketch.html#properties";

class CNewImageDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 906 };
    static constexpr int IDC_IMAGE_CODE = 2020;
    static constexpr int IDC_IMAGE_NAME = 2017;

    explicit CNewImageDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    std::string m_strImageCode;
    std::string m_strImageName;
};

class CImagePropertiesDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 901 };
    static constexpr int IDC_IMAGE_CODE = 2020;
    static constexpr int IDC_IMAGE_NAME = 2017;
    static constexpr int IDC_NOTES = 2018;
    static constexpr int IDC_ALTERNATE_VIEW = 2021;
    static constexpr int IDC_LOAD_BITMAP = 2006;
    static constexpr int IDC_SAVE_BITMAP = 2000;
    static constexpr int IDC_ANATOMY_VIEW = 59658;

    CImagePropertiesDialog(std::shared_ptr<CKeysetRecordset> recordset, long imageId, CProtocolDatabase* database,
                           QWidget* parent = nullptr);
    ~CImagePropertiesDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnLoadBitmap();
    void OnSaveBitmap();
    // The fields into the members.
    void UpdateData();

    CAnatomyView* GetAnatomyView() const { return m_pAnatomyView; }
    // Whether Load Bitmap found the picture's row deleted by another program.
    bool IsPictureGone() const { return m_bPictureGone; }

    std::string m_strImageCode;
    std::string m_strImageName;
    std::string m_strNotes;
    int m_bAlternateView = 0;
    std::string m_strBitmapPath;
    long m_nImageId;
    int m_nBitmapWidth = 0;
    int m_nBitmapHeight = 0;

private:
    void ShowFields();
    std::string m_strStoredName;   // the picture's name as stored when the dialog opened
    bool m_bPictureGone = false;
    // Step 5 of Load Bitmap: reads the chosen file into `picture`; false after a
    // message for a file that is unreadable or of sides a row cannot hold, and for
    // a picture of another kind than BMP (`otherKind`, which says all there is).
    bool ReadBitmapFile(class CAnatomyDib2& picture, bool& otherKind);
    void RefuseBitmapFile(const QByteArray& bytes, bool& otherKind);
    // A beep, and the failure tail unless the reason was `said` already.
    void LoadFailed(bool said);

    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    CProtocolDatabase* m_pDatabase;
    CProtocolModel* m_pModel = nullptr;
    CAnatomyView* m_pAnatomyView = nullptr;
    QPushButton* m_pSaveButton = nullptr;
};

// The preview pane: the picture of the selected file scaled into the frame, or
// "No Thumbnail" when no reader takes it; white with no file.
class CThumbnailFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int IDC_THUMBNAIL = 2019;
    explicit CThumbnailFrame(QWidget* parent = nullptr);

    // A path that names no file counts as none.
    void SetPath(const std::string& path);
    const std::string& GetPath() const { return m_strPath; }
    const QImage& GetPreview() const { return m_preview; }
    // Whether the frame says "No Thumbnail".
    bool ShowsNoThumbnail() const { return !m_strPath.empty() && m_preview.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_strPath;
    QImage m_preview;
};

class CImageOpenDlg {
public:
    CImageOpenDlg(bool open, const std::string& defaultExt, const std::string& fileName, DWORD flags,
                  const std::string& filter, QWidget* parent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();
    std::string GetPathName() const { return m_strPath; }

    FileDialogRequest m_ofn;

private:
    std::string m_strPath;
};
