// Anatomy image records: one tblImages row without its picture block, plus the
// number of points whose main image it is; and the owning list of all of them,
// which lets the views step from one main (not detail) image to the next.
// The picture block itself is loaded and stored by the anatomy picture class.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <string>

class CProtocolDatabase;
class IRecordsetFields;

class CTovricImage {
public:
    CTovricImage() = default;
    virtual ~CTovricImage() = default;

    long GetId() const { return m_nIID; }

    // Shows the record read-only in a modal property sheet captioned
    // "<name> Properties" (the page and the sheet live in store/anatomy).
    void PropertiesDialog() const;

    std::int32_t m_nIID = 0;
    bool m_bIsDetailImage = false;
    std::string m_strImageCode;   // starts the labels of the image's points
    std::string m_strImageName;
    std::string m_strNotes;
    std::int32_t m_nPointCount = 0;   // points whose IID is this image
    std::int32_t m_nUncompressedSize = 0;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
};

// Owns its records. Identifiers are IIDs.
class CTovricImageList : public CRecordList<CTovricImage> {
public:
    explicit CTovricImageList(CProtocolDatabase* database) : CRecordList(10), m_pDatabase(database) {}

    // Replaces the contents with every row of tblImages, each with its point count.
    // 0, or the failure (shown) with the records read so far.
    HRESULT LoadList();
    // Makes `image`, a record of this list, hold what its row holds now (its point
    // count is left as it is): S_OK, or S_FALSE when the row is gone (the record is
    // left as it was); an open or read failure is shown and returned.
    HRESULT ReloadImage(CTovricImage* image);

    CTovricImage* GetImageFromIndex(int index) const;
    // The first record whose name equals the text exactly (case counts).
    CTovricImage* GetItemFromName(const std::string& name) const;
    // The image's code; empty for an unknown image.
    std::string GetImageCode(long iid) const;
    // The first image after that one that is not a detail image, wrapping round to
    // the first such image from the start (also for an unknown IID); null when
    // there is none.
    CTovricImage* GetNextImage(long iid) const;
    // Removes and deletes that record; nothing when absent.
    void DeleteItem(long iid) { DeleteItemFromId(iid); }

    // Appends a record built from a grid row; null (nothing appended) when either
    // argument is null, IID is not a non-zero 32-bit integer, or a field cannot be read.
    CTovricImage* LoadNewImageFromRecordset(CProtocolDatabase* database, const IRecordsetFields* recordset);

    CProtocolDatabase* m_pDatabase;
};
