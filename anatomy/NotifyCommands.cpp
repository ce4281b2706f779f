/*
 * Gives each notification command that carries a payload its debug text: the class name, a colon
 * and the payload's most telling field. Point commands go through Described and add the point's
 * description. Image, point deletion and link commands show their numbers, and protocol, meridian
 * and item commands show their names. A null payload, which the commands allow as "none", leaves
 * the text ending in the separator, as "CPointDrawCmd: ".
 */
#include "anatomy/NotifyCommands.h"

#include "store/item/Item.h"
#include "store/protocol/AnatomyPoint.h"
#include "store/protocol/Meridian.h"
#include "store/protocol/TovricProtocol.h"

namespace {

// Builds "<class>: <description>". A null point gives an empty description instead of being
// dereferenced, so every point command can log its "none" case.
std::string Described(const char* cls, const CAnatomyPoint* point) {
    return std::string(cls) + ": " + (point ? point->m_strDescription : std::string());
}

}  // namespace

void CPointDrawCmd::GetDebugText(std::string& text) const { text = Described("CPointDrawCmd", m_pPoint); }

void CPointEraseCmd::GetDebugText(std::string& text) const { text = Described("CPointEraseCmd", m_pPoint); }

void CUpdatePointTextCmd::GetDebugText(std::string& text) const {
    text = Described("CUpdatePointTextCmd", m_pPoint);
}

void CPointSelectCmd::GetDebugText(std::string& text) const { text = Described("CPointSelectCmd", m_pPoint); }

void CLoadImageCmd::GetDebugText(std::string& text) const {
    // The id is shown as a number. 0 is the value UnloadImage sends when no picture is current.
    text = "CLoadImageCmd: id = " + std::to_string(m_nImageId);
}

void CProtocolSelectCmd::GetDebugText(std::string& text) const {
    text = "CProtocolSelectCmd: " + (m_pProtocol ? m_pProtocol->m_strSeqName : std::string());
}

void CMeridianSelectCmd::GetDebugText(std::string& text) const {
    text = "CMeridianSelectCmd: " + (m_pMeridian ? m_pMeridian->m_strMeridianName : std::string());
}

void CEditorPointDrawCmd::GetDebugText(std::string& text) const {
    text = Described("CEditorPointDrawCmd", m_pPoint);
}

void CEditorAddPointCmd::GetDebugText(std::string& text) const {
    text = Described("CEditorAddPointCmd", m_pPoint);
}

void CDeletePointCmd::GetDebugText(std::string& text) const {
    text = "CDeletePointCmd: id = " + std::to_string(m_nPointId);
}

void CUpdateItemStateCmd::GetDebugText(std::string& text) const {
    text = "CUpdateItemStateCmd: " + (m_pItem ? m_pItem->m_ItemName : std::string());
}

void CItemLinkCmd::GetDebugText(std::string& text) const {
    // The link is shown as a number. SetItemLink sends 0 when the link is off or no point is
    // current.
    text = "CItemLinkCmd: m_nMeridianCSID = " + std::to_string(m_nMeridianCSID);
}
