/*
 * Loads anatomy image records from tblImages through CQuery, reading each row's columns by
 * position in ReadImageRow and running one count query per image for its points. It also finds
 * records by index, name and IID, and steps through main images in list order. A record can also
 * be built from an editor grid row, read by field name. LoadList clears the list first, sets rows
 * with IID 0 aside for a CPassedOver report, and appends each record as it is read. A failure
 * partway therefore leaves the records read so far.
 */
#include "store/protocol/TovricImage.h"

#include "platform/base/Result.h"
#include "store/core/PassedOver.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "platform/data/RecordsetFields.h"

#include <memory>
#include <new>

using namespace protocol_rows;

namespace {

// The record's columns of tblImages; the picture block stays in the file until
// the picture itself is loaded.
constexpr const char* kSelectImages =
    "SELECT IID, ImageCode, ImageName, IsDetailImage, Notes, Width, Height, UncompressedSize "
    "FROM tblImages";
// Run once per image in LoadList.
constexpr const char* kCountPoints = "SELECT Count(*) AS NumPoints FROM tblPoints WHERE IID = ?;";

// Fills the record from the current row of a kSelectImages query.
void ReadImageRow(const CCommand& row, CTovricImage& image) {
    // Ordinals are 1-based and follow kSelectImages' column order, from 1 = IID to 8 =
    // UncompressedSize. Any non-zero IsDetailImage value is true.
    image.m_nIID = ReadInt32(row, 1);
    ReadText(row, 2, kCodeChars, image.m_strImageCode);
    ReadText(row, 3, kNameChars, image.m_strImageName);
    image.m_bIsDetailImage = ReadInt32(row, 4) != 0;
    ReadText(row, 5, kNotesChars, image.m_strNotes);
    image.m_nWidth = ReadInt16(row, 6);
    image.m_nHeight = ReadInt16(row, 7);
    image.m_nUncompressedSize = ReadInt32(row, 8);
}

}  // namespace

HRESULT CTovricImageList::ReloadImage(CTovricImage* image) {
    if (!m_pDatabase || !image)
        return E_FAIL;
    try {
        CQuery query;
        const HRESULT hr = query.Open(m_pDatabase, std::string(kSelectImages) + " WHERE IID = ?;",
                                      {CDBValue::Integer(image->m_nIID)});
        if (FAILED(hr))
            return hr;
        // A success other than S_OK is DB_S_ENDOFROWSET: no row with that IID remains, so the
        // record is left unchanged.
        if (hr != S_OK)
            return S_FALSE;
        ReadImageRow(query.Row(), *image);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTovricImageList::LoadList() {
    ClearList();
    if (!m_pDatabase)
        return E_FAIL;
    try {
        CQuery images;
        HRESULT hr = images.Open(m_pDatabase, kSelectImages);
        if (FAILED(hr))
            return hr;
        // Rows with IID 0 are collected, with their names from column 3, and reported by Say after
        // the loop.
        CPassedOver passed("picture", "pictures", "IID",
                           [](const CCommand& row) { return ReadText(row, 3, kNameChars); });
        for (; hr == S_OK; hr = images.MoveNext()) {
            const CCommand& row = images.Row();
            const std::int32_t iid = ReadInt32(row, 1);
            if (iid == 0) {
                passed.Add(row);
                continue;
            }
            auto image = std::make_unique<CTovricImage>();
            ReadImageRow(row, *image);
            CTovricImage* record = image.get();
            AddToEnd(record);
            // Released only after AddToEnd, so if AddToEnd throws bad_alloc the unique_ptr still
            // deletes the record. From here on the list owns it.
            image.release();

            CQuery count;
            const HRESULT counted = count.Open(m_pDatabase, kCountPoints, {CDBValue::Integer(iid)});
            // Returns at once, keeping the records appended so far, and the passed-over rows go
            // unreported.
            if (FAILED(counted))
                return counted;
            record->m_nPointCount = counted == S_OK ? ReadInt32(count.Row(), 1) : 0;
        }
        passed.Say(m_pDatabase->m_dataSource);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

CTovricImage* CTovricImageList::GetImageFromIndex(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return GetAt(FindIndex(index));
}

CTovricImage* CTovricImageList::GetItemFromName(const std::string& name) const {
    for (CTovricImage* image : *this)
        if (image->m_strImageName == name)
            return image;
    return nullptr;
}

std::string CTovricImageList::GetImageCode(long iid) const {
    const CTovricImage* image = GetItemFromId(iid);
    return image ? image->m_strImageCode : std::string();
}

// With A (main), B (detail), C (main): GetNextImage(A) skips B and returns C; GetNextImage(C) runs
// off the end and wraps to A. A lone main image returns itself.
CTovricImage* CTovricImageList::GetNextImage(long iid) const {
    POSITION pos = FindItemFromId(iid);
    if (pos) {
        GetNext(pos);
        while (pos) {
            CTovricImage* image = GetNext(pos);
            if (!image->m_bIsDetailImage)
                return image;
        }
    }
    for (CTovricImage* image : *this)
        if (!image->m_bIsDetailImage)
            return image;
    return nullptr;
}

CTovricImage* CTovricImageList::LoadNewImageFromRecordset(CProtocolDatabase* database,
                                                         const IRecordsetFields* recordset) {
    if (!database || !recordset)
        return nullptr;
    try {
        auto image = std::make_unique<CTovricImage>();
        // A non-VT_I4 IID field leaves m_nIID at 0, so it is refused here like a read failure.
        if (FAILED(FieldInt32(*recordset, "IID", image->m_nIID)) || image->m_nIID == 0)
            return nullptr;
        // Width and Height are read into 16-bit locals because FieldInt16 takes an int16_t while
        // the members are 32-bit. All six reads run even after one fails; any failure drops the
        // record, which the unique_ptr deletes.
        std::int16_t width = 0, height = 0;
        const HRESULT hr[] = {
            FieldText(*recordset, "ImageCode", image->m_strImageCode),
            FieldText(*recordset, "ImageName", image->m_strImageName),
            FieldBool(*recordset, "IsDetailImage", image->m_bIsDetailImage),
            FieldText(*recordset, "Notes", image->m_strNotes),
            FieldInt16(*recordset, "Width", width),
            FieldInt16(*recordset, "Height", height),
        };
        for (HRESULT result : hr)
            if (FAILED(result))
                return nullptr;
        image->m_nWidth = width;
        image->m_nHeight = height;
        AddToEnd(image.get());
        return image.release();
    } catch (const std::exception&) {
        ShowRecordsetException();
        return nullptr;
    }
}
