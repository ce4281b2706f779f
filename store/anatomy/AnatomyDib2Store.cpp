// CAnatomyDib2: the stored picture. tblImages keeps it in BlobData as one zlib
// block of info header, colour table and bits, with the block's length in
// UncompressedSize and the picture's size in Width and Height. A stored block is
// outside data like a file: it must expand to exactly its stated length and be a
// sound bitmap before the picture takes it.
#include "store/anatomy/AnatomyDib2.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/core/ZLibBlock.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"

using namespace protocol_rows;

namespace {

// tblImages columns by position, as "SELECT *" gives them.
enum ImageColumn : DBORDINAL {
    kColIID = 1,
    kColImageCode,
    kColImageName,
    kColIsDetailImage,
    kColNotes,
    kColWidth,
    kColHeight,
    kColUncompressedSize,
    kColBlobData,
};

constexpr const char* kSaved = "Image successfully saved in database.";

// The stored block of the picture: compressed into `compressed`, the message shown
// and the code returned on failure.
HRESULT CompressPicture(const CDib& picture, std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& compressed) {
    try {
        block = picture.GetPictureBlock();
    } catch (const std::bad_alloc&) {
        block.clear();
    }
    if (block.empty()) {
        AfxMessageBox("Failed to convert image for compression.");
        return E_FAIL;
    }
    const HRESULT hr = ZLibCompressBlock(block.data(), static_cast<DWORD>(block.size()), compressed);
    if (FAILED(hr)) {
        AfxMessageBox("Image compression failed.");
        return hr;
    }
    return S_OK;
}

}  // namespace

bool CAnatomyDib2::InitImage(CProtocolDatabase* database, long iid, bool messages) {
    m_pDatabase = database;
    if (LoadFromOleDB(database, iid, messages) != S_OK) {
        if (messages)
            AfxMessageBox("Could not load image from database.");
        Empty();
        return false;
    }
    m_pointList.ClearList();
    for (CAnatomyPoint* point : *database->m_pPointList)
        if (point->m_nIID == iid || (m_bDetailImage && point->m_nSIID == iid))
            m_pointList.AddToEnd(point);
    return m_bImageLoaded;
}

HRESULT CAnatomyDib2::LoadFromOleDB(CProtocolDatabase* database, long iid, bool messages) {
    return database ? LoadFromOleDB(&database->m_dataSource, iid, messages) : E_INVALIDARG;
}

HRESULT CAnatomyDib2::LoadFromOleDB(CDataSource* source, long iid, bool messages) {
    m_bImageLoaded = false;
    if (!source)
        return E_INVALIDARG;
    CWaitCursor wait;
    try {
        CSession session;
        CCommand command;
        HRESULT hr = session.Open(*source);
        if (SUCCEEDED(hr))
            hr = command.Open(session, "SELECT * FROM tblImages WHERE IID = ?;",
                              {CDBValue::Integer(static_cast<std::int32_t>(iid))});
        if (SUCCEEDED(hr))
            hr = command.MoveFirst();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }

        // The fields and the picture always describe the same row: an older picture
        // goes even when this row has none.
        Empty();
        const bool onRow = hr == S_OK;
        m_nIID = onRow ? ReadInt32(command, kColIID) : 0;
        m_strImageCode = onRow ? ReadText(command, kColImageCode, kCodeChars) : std::string();
        m_strImageName = onRow ? ReadText(command, kColImageName, kNameChars) : std::string();
        m_bDetailImage = onRow && ReadInt32(command, kColIsDetailImage) != 0;
        m_strImageNotes = onRow ? ReadText(command, kColNotes, kNotesChars) : std::string();
        m_nUncompressedSize = onRow ? ReadInt32(command, kColUncompressedSize) : 0;

        if (onRow && command.GetStatus(kColBlobData) == DBSTATUS_S_OK && m_nUncompressedSize != 0) {
            std::vector<std::uint8_t> blob;
            if (command.GetBlob(kColBlobData, blob) != DBSTATUS_S_OK) {
                DisplayOLEDBErrorRecords(E_FAIL);
                return E_FAIL;
            }
            std::vector<std::uint8_t> block;
            const DibError error = ExpandStoredPicture(blob.data(), blob.size(), m_nUncompressedSize, block);
            if (error == DibError::Decompression) {
                AfxMessageBox("Image decompression failed.");
                return E_FAIL;
            }
            // A block that expands but is no bitmap is refused by AttachMemory.
            if (error != DibError::None || !AttachMemory(std::move(block))) {
                if (error != DibError::None)
                    AfxMessageBox("AttachMemory error");
                return E_FAIL;
            }
            m_bImageLoaded = true;
            return S_OK;
        }
        if (messages)
            AfxMessageBox(StrFormat("Unable to retrieve data from database for the image '%s'. It may be necessary "
                                    "to reload the bitmap file for this image.",
                                    m_strImageName.c_str()),
                          MB_OK | MB_ICONERROR);
        return hr == S_OK ? S_OK : hr;
    } catch (const std::bad_alloc&) {
        AfxMessageBox("Image decompression failed.");
        return E_OUTOFMEMORY;
    }
}

HRESULT CAnatomyDib2::SaveToOleDB(CProtocolDatabase* database, long iid) {
    return database ? SaveToOleDB(&database->m_dataSource, iid) : E_INVALIDARG;
}

HRESULT CAnatomyDib2::SaveToOleDB(CDataSource* source, long iid) {
    if (!source)
        return E_INVALIDARG;
    CWaitCursor wait;
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> compressed;
    HRESULT hr = CompressPicture(*this, block, compressed);
    if (FAILED(hr))
        return hr;
    try {
        CSession session;
        hr = session.Open(*source);
        DBROWCOUNT changed = 0;
        if (SUCCEEDED(hr))
            hr = UpdateRow(session, "tblImages",
                           {{"ImageName", CDBValue::Text(Utf8Truncate(m_strImageName, kNameChars))},
                            {"ImageCode", CDBValue::Text(Utf8Truncate(m_strImageCode, kCodeChars))},
                            {"Notes", CDBValue::Text(Utf8Truncate(m_strImageNotes, kNotesChars))},
                            {"Width", CDBValue::Integer(static_cast<std::int16_t>(GetWidth()))},
                            {"Height", CDBValue::Integer(static_cast<std::int16_t>(GetHeight()))},
                            {"UncompressedSize", CDBValue::Integer(static_cast<std::int64_t>(block.size()))},
                            {"BlobData", CDBValue::Blob(std::move(compressed))}},
                           "IID", iid, &changed);
        // A picture for a row that is not there is not saved, and must not say so.
        if (SUCCEEDED(hr) && changed == 0) {
            hr = DB_E_NOTFOUND;
            SetErrorRecords({ErrorRecord{hr, "Tovbase", StrFormat("There is no image with IID %ld.", iid), {}, 0, {}}});
        }
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }
    } catch (const std::exception&) {
        ShowCaughtException();
        return E_FAIL;
    }
    AfxMessageBox(kSaved, MB_OK | MB_ICONINFORMATION);
    return S_OK;
}

int CAnatomyDib2::SaveAdoChunk(IRecordsetFieldWriter* recordset) {
    if (!recordset)
        return 0;
    // A side the 16-bit columns cannot hold would be stored wrapped round.
    if (HasHeader() && (GetWidth() < 1 || GetWidth() > kMaxStoredPictureSide || GetHeight() < 1 ||
                        GetHeight() > kMaxStoredPictureSide))
        return E_INVALIDARG;
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> compressed;
    const HRESULT hr = CompressPicture(*this, block, compressed);
    if (FAILED(hr))
        return hr;
    try {
        // A field the row refuses ends the store quietly, as a failing grid call does.
        if (FAILED(recordset->AppendChunk("BlobData", compressed)) ||
            FAILED(recordset->SetFieldValue("UncompressedSize", CComVariant(static_cast<int>(block.size())))) ||
            FAILED(recordset->SetFieldValue("Width", CComVariant(static_cast<std::int16_t>(GetWidth())))) ||
            FAILED(recordset->SetFieldValue("Height", CComVariant(static_cast<std::int16_t>(GetHeight()))))) {
            recordset->CancelUpdate();
            return 0;
        }
        // The picture is saved only once the row is written: a buffer left
        // unwritten is lost when the dialog or the program closes.
        if (const HRESULT written = recordset->Update(); FAILED(written)) {
            // The reason first: dropping the row's changes clears the error records.
            // A row another program deleted is the caller's to tell, in its words.
            if (written != DB_E_DELETEDROW)
                DisplayOLEDBErrorRecords(written);
            recordset->CancelUpdate();
            return written;
        }
    } catch (const std::exception&) {
        recordset->CancelUpdate();
        ShowRecordsetException();
        return E_UNEXPECTED;
    }
    AfxMessageBox(kSaved, MB_OK | MB_ICONINFORMATION);
    return 1;
}
