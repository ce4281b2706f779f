// IItemPages: what the master item grid asks of the item pages of the right
// column (details, notes, attribute tree). The grid fills them with the item of its
// current row and mirrors a cell being typed into them; the pages write their own
// edits back into the grid row through the list form's writers. Until pages are
// installed the grid runs without them.
#pragma once

#include <string>

// The item of the current row as the pages show it.
struct ItemPageValues {
    long iid = 0;
    std::string name;
    std::string notes;
    std::string alternateName;
    std::string helpUrl;
    std::string audioRef;
    std::string references;
    float relevance = 5.0f;
};

// The grid columns a typed cell is mirrored from (their positions in tblITEM).
enum class ItemPageField { Name, AlternateName, Relevance, HelpUrl, AudioRef, References };

class IItemPages {
public:
    virtual ~IItemPages() = default;
    // Shows an item (iid 0: none, every page cleared, the importance 5.0).
    virtual void ShowItem(const ItemPageValues& values) = 0;
    virtual void MirrorField(ItemPageField field, const std::string& text) = 0;
    // The details and notes pages' modified flags (set by the user's edits).
    virtual bool IsDetailsModified() const = 0;
    virtual bool IsNotesModified() const = 0;
    virtual void ClearModified() = 0;
    // The notes page may hold changed notes too long to store: MayLeaveNotes asks
    // before a road that would replace them (false: the user stays with them);
    // SayNotesUnstored tells a save that they are not in it.
    virtual bool MayLeaveNotes() = 0;
    virtual void SayNotesUnstored() = 0;
    // The details page takes its controls' values (before its row is written).
    virtual void TakeControlValues() = 0;
    // Rebuilds the attribute tree without link states and reads the importance
    // choices again (another database, other attributes).
    virtual void PopulateTree() = 0;
};
