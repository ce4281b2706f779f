// CProtocolDatabase: the protocol database protocol.mdb (ini key ProtocolDbPath)
// with its anatomy images, anatomy points, meridians, point-code modifiers and
// protocols, loaded when it opens and kept for the whole run.
//
// Ownership: the database owns the five lists. m_pPointList is the only owner of
// point records; a protocol's sequence and a meridian's points borrow them, so the
// destructor (and a reload) empties the borrowing lists before the points go.
// Records handed out by the look-ups stay owned by their lists.
//
// Every image and protocol operation writes the database first and changes the
// lists only once the write succeeded; failures are shown where they occur (error
// records or the operation's own message) and returned as 0 / false / the code.
// Outside text (names, file contents) always travels as bound parameters.
// Protocol names compare without regard to case: "IT'S" and "it's" are one name.
//
// Protocol files (ExportProtocol, ImportProtocol) hold the name on the first line
// and one "PID: label (description)" line per step; an import runs in one
// transaction, so a failed import leaves the database and the lists as they were.
#pragma once

#include "platform/base/Types.h"
#include "store/core/AbstractDatabase.h"
#include "store/protocol/AnatomyPoint.h"
#include "store/protocol/Meridian.h"
#include "store/protocol/TovricImage.h"
#include "store/protocol/TovricProtocol.h"

struct RowsTaken;

#include <memory>
#include <string>

class CSession;

class CProtocolDatabase : public CAbstractDatabase {
public:
    CProtocolDatabase();
    ~CProtocolDatabase() override;

    HRESULT NewDatabase() override { return 0; }
    // Opens the file (empty path: the ini file decides; a failure asks once for
    // another file) and loads every list. The code of the open; loads are not checked.
    HRESULT OpenDatabase(std::string path) override;
    // Whether the candidate's tables give every new row a key of its own (a table
    // another tool rebuilt is made so, every row kept: store/core/KeyedTables.h)
    // and tblSeq opens on it; says why not.
    bool IsValidDatabase(CDataSource& dataSource) override;
    std::string ReadOnlyText() const override {
        return "Error opening protocol database. Database file may be read-only.";
    }
    virtual bool LoadProtocolList();

    // OpenDatabase from the ini file, with one more try through the file dialog
    // when the tables are missing. False: the program cannot go on.
    bool InitDatabase();
    HRESULT LoadImageList();

    // True when pid is not 0 and the point was read and appended to the list of all points.
    bool LoadNewPointFromDatabase(long pid);
    CAnatomyPoint* GetPointFromId(long pid) const { return m_pPointList->GetItemFromId(pid); }
    CAnatomyPoint* GetPointFromIndex(int index) const { return m_pPointList->GetPointFromIndex(index); }
    CAnatomyPoint* GetNextPoint(long pid) const { return m_pPointList->GetNextPoint(pid); }

    CMeridian* GetMeridianFromId(long mid) const { return m_pMeridianList->GetItemFromId(mid); }
    CMeridian* GetMeridianFromIndex(int index) const { return m_pMeridianList->GetMeridianFromIndex(index); }
    CMeridian* GetNextMeridian(long mid) const { return m_pMeridianList->GetNextMeridian(mid); }

    CTovricProtocol* GetProtocolFromId(long sid) const { return m_pProtocolList->GetItemFromId(sid); }
    CTovricProtocol* GetProtocolFromIndex(int index) const { return m_pProtocolList->GetProtocolFromIndex(index); }
    CTovricProtocol* GetNextProtocol(long sid) const { return m_pProtocolList->GetNextProtocol(sid); }
    POSITION GetFirstProtocolPos() const { return m_pProtocolList->GetHeadPosition(); }
    void GetNextProtocol(POSITION& position, CTovricProtocol*& protocol) const {
        protocol = m_pProtocolList->GetNext(position);
    }
    int GetProtocolCount() const { return m_pProtocolList->GetCount(); }

    CTovricImage* GetImageFromIndex(int index) const { return m_pImageList->GetImageFromIndex(index); }
    std::string GetImageCode(long iid) const { return m_pImageList->GetImageCode(iid); }
    POSITION GetFirstImagePos() const { return m_pImageList->GetHeadPosition(); }
    // The image at the position and its IID (0 for an empty entry); advances the position.
    void GetNextImage(POSITION& position, long& iid, CTovricImage*& image) const;
    int GetImageCount() const { return m_pImageList->GetCount(); }
    // The next image after that one that is not a detail image, wrapping round.
    CTovricImage* GetNextImage(long iid) const { return m_pImageList->GetNextImage(iid); }

    // Stores a new image row from the record's name, code and notes (cut to their
    // widths), then gives the record its IID and hands it to the image list. The
    // IID, or 0 on failure (the record then stays the caller's).
    long AddNewImage(CTovricImage* image);
    // Deletes the image's row, then its record. The code of the statement.
    HRESULT DeleteImage(long iid);

    // Whether the file holds the protocol now: S_OK, S_FALSE when not (another
    // program deleted it), or the read's failure (shown).
    HRESULT IsProtocolStored(long sid);
    // False when a protocol of that name (in any letter case) exists. A failed
    // query is shown and counts as unique.
    bool IsProtocolNameUnique(const std::string& name);
    // An empty name asks for one (trimmed, checked for uniqueness); a given name is
    // used as it is. The new SID, or 0 on Cancel or failure.
    long CreateProtocol(std::string name);
    // Asks for a new unique name and stores it in place of the one shown. When
    // another program renamed the protocol since, says so and takes the stored name
    // into the record. True when renamed.
    bool RenameProtocol(long sid);
    // What deleting the protocol takes (its row, as long as it holds `name`, the
    // name as it was read: CTovricProtocol::m_storedName), and its steps, for a
    // question to name: `steps` and the rows themselves. No row found (another
    // program deleted or renamed it) is S_OK with rows.chosen empty.
    HRESULT FindProtocolDeletion(long sid, const CDBValue& name, RowsTaken& rows);
    // Deletes the protocol's row and its steps in one transaction, then the record.
    // The failure, or S_OK when the record was in the list (S_FALSE when not).
    // With `asked` (what FindProtocolDeletion found for `name`), only that: when
    // another program changed it since, nothing is deleted, `changed` is set and
    // S_FALSE answered.
    HRESULT DeleteProtocol(long sid, const RowsTaken* asked = nullptr, const CDBValue* name = nullptr,
                           bool* changed = nullptr);

    // Writes the protocol to a file the user chooses; true when written.
    bool ExportProtocol(long sid);
    // Reads a protocol file the user chooses into a new protocol, or over the
    // sequence of the protocol of that name when the user agrees. The SID of the
    // imported protocol, 0 when nothing was imported.
    long ImportProtocol();

    int m_nImageCount = 0;
    int m_nProtocolCount = 0;
    int m_nMeridianCount = 0;
    int m_nPointCount = 0;
    std::unique_ptr<CTovricProtocolList> m_pProtocolList;
    std::unique_ptr<CTovricImageList> m_pImageList;
    std::unique_ptr<CPointCodeModifierList> m_pModifierList;
    std::unique_ptr<CAnatomyPointList> m_pPointList;   // owns every point
    std::unique_ptr<CMeridianList> m_pMeridianList;

private:
    // Inserts the tblSeq row of a new protocol (name cut to its width, dated now)
    // through `session`; the new SID, or 0 with the failure shown.
    long InsertProtocolRow(CSession& session, const std::string& name, COleDateTime modDate);
};
