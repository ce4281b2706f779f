// Notification commands: how a model tells its observers what changed. A model
// builds one on the stack with its payload, passes it to NotifyObservers together
// with the observer that caused the change (which is skipped; null for none), and
// destroys it on return. Observers switch on GetMessageId and read the payload only
// for the numbers they handle; payload pointers are not owned, may be null ("none"),
// and are valid only during the call. Execute and Unexecute change nothing and
// succeed (MvcCommand's defaults).
//
// The message numbers of the main program:
//   0x1041-0x1049  point side: points, images, protocols, meridians (here)
//   0x2021-0x2111  session, item and viewer notifications
//   0x3000-0x3004  trace commands, 0x6000 CUpdateMidiCmd (app/session/TraceCommands.h)
//   0x3110         CUpdateFiltersCmd; 0x3111-0x3113 filter and 0x4070-0x4080
//                  hold-tray commands
//   0x5051, 0x5056 the editors' point commands (here)
//   0x7070         CAddItemsToFavoritesCmd
// 0 belongs to the abstract CSessionCmd.
#pragma once

#include "platform/mvc/MvcCommand.h"

#include <cstdint>
#include <string>

class CAnatomyPoint;
class CItem;
class CMeridian;
class CTovricProtocol;

// The base of every notification command: the message number as a constant that
// observers can switch on (case CPointDrawCmd::kMessageId:).
template <UINT Id>
class CNotifyCmd : public MvcCommand {
public:
    static constexpr UINT kMessageId = Id;
    UINT GetMessageId() const override { return Id; }
};

// Redraw a point (protocol model: the current protocol's or meridian's points on
// the current image, hover, end of a drag).
class CPointDrawCmd : public CNotifyCmd<0x1041> {
public:
    explicit CPointDrawCmd(CAnatomyPoint* point = nullptr) : m_pPoint(point) {}
    void GetDebugText(std::string& text) const override;
    CAnatomyPoint* m_pPoint;
};

// Erase a point before a dragged point moves.
class CPointEraseCmd : public CNotifyCmd<0x1042> {
public:
    explicit CPointEraseCmd(CAnatomyPoint* point = nullptr) : m_pPoint(point) {}
    void GetDebugText(std::string& text) const override;
    CAnatomyPoint* m_pPoint;
};

// The point whose text is current (after selection, hover and stepping), or none.
class CUpdatePointTextCmd : public CNotifyCmd<0x1043> {
public:
    explicit CUpdatePointTextCmd(CAnatomyPoint* point = nullptr) : m_pPoint(point) {}
    void GetDebugText(std::string& text) const override;
    CAnatomyPoint* m_pPoint;
};

// A point was selected (m_bSelected) or deselected.
class CPointSelectCmd : public CNotifyCmd<0x1044> {
public:
    CPointSelectCmd(CAnatomyPoint* point = nullptr, bool selected = false)
        : m_pPoint(point), m_bSelected(selected) {}
    void GetDebugText(std::string& text) const override;
    CAnatomyPoint* m_pPoint;
    bool m_bSelected;
};

// The current image changed; m_nMode goes to the image load (1 in the main
// program, mostly 0 in the editors).
class CLoadImageCmd : public CNotifyCmd<0x1045> {
public:
    CLoadImageCmd(std::int32_t imageId = 0, std::int32_t mode = 0) : m_nImageId(imageId), m_nMode(mode) {}
    void GetDebugText(std::string& text) const override;
    std::int32_t m_nImageId;
    std::int32_t m_nMode;
};

// The protocol now current, or none.
class CProtocolSelectCmd : public CNotifyCmd<0x1046> {
public:
    explicit CProtocolSelectCmd(CTovricProtocol* protocol = nullptr) : m_pProtocol(protocol) {}
    void GetDebugText(std::string& text) const override;
    CTovricProtocol* m_pProtocol;
};

// The protocol list was reloaded.
class CLoadProtocolListCmd : public CNotifyCmd<0x1047> {};

// The meridian now highlighted, or none.
class CMeridianSelectCmd : public CNotifyCmd<0x1048> {
public:
    explicit CMeridianSelectCmd(CMeridian* meridian = nullptr) : m_pMeridian(meridian) {}
    void GetDebugText(std::string& text) const override;
    CMeridian* m_pMeridian;
};

// Point testing was switched; the anatomy view redraws its image.
class CRedrawImageCmd : public CNotifyCmd<0x1049> {};

// A point is being dragged in an editor.
class CEditorPointDrawCmd : public CNotifyCmd<0x5051> {
public:
    explicit CEditorPointDrawCmd(CAnatomyPoint* point = nullptr) : m_pPoint(point) {}
    void GetDebugText(std::string& text) const override;
    CAnatomyPoint* m_pPoint;
};

// A point was clicked while point adding is on (editors only).
class CEditorAddPointCmd : public CNotifyCmd<0x5056> {
public:
    explicit CEditorAddPointCmd(CAnatomyPoint* point = nullptr) : m_pPoint(point) {}
    void GetDebugText(std::string& text) const override;
    CAnatomyPoint* m_pPoint;
};

// A point was deleted (image editor): views take it off their picture.
class CDeletePointCmd : public CNotifyCmd<0x1052> {
public:
    explicit CDeletePointCmd(std::int32_t pointId = 0) : m_nPointId(pointId) {}
    void GetDebugText(std::string& text) const override;
    std::int32_t m_nPointId;
};

// An item's display state changed, or none.
class CUpdateItemStateCmd : public CNotifyCmd<0x2021> {
public:
    explicit CUpdateItemStateCmd(CItem* item = nullptr) : m_pItem(item) {}
    void GetDebugText(std::string& text) const override;
    CItem* m_pItem;
};

// The meridian of the current point, 0 for no link.
class CItemLinkCmd : public CNotifyCmd<0x2024> {
public:
    explicit CItemLinkCmd(long meridianCsid = 0) : m_nMeridianCSID(meridianCsid) {}
    void GetDebugText(std::string& text) const override;
    long m_nMeridianCSID;
};

// The item now current, or none.
class CSelectItemCmd : public CNotifyCmd<0x2052> {
public:
    explicit CSelectItemCmd(CItem* item = nullptr) : m_pItem(item) {}
    CItem* m_pItem;
};
