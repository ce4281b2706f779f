// CProtocolCommands: the main frame's protocol and image commands as a command
// target over the program's protocol model. The frame routes a command here after
// the image form (which takes the same ids first when it exists):
//   6000-6999  the image at index id - 6000 (the "Select Image" submenu)
//   36012 "&Branch\tB", 36014 "&Link Items\tL" (enabled only in item testing),
//   36013 / 36015 next / previous point, 36016 "&Edit Protocols...",
//   36017 "Enable Point &Sound" (checked while AudioEnable is set),
//   40061 "Show Point Le&gend...", 40063 "&Import Protocol...",
//   40064 "E&xport Protocol...".
#pragma once

#include "app/core/CommandIds.h"
#include "widgets/CmdUI.h"

class CProtocolModel;
class CSessionModel;

class CProtocolCommands : public CCmdTarget {
public:
    // The program's protocol model 0 and session model (the composition root hands
    // them in); a null model leaves its commands without effect.
    CProtocolCommands(CProtocolModel* model, CSessionModel* session);
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;

private:
    CProtocolModel* Model() const;
    CSessionModel* Session() const;
    void ImportProtocol();

    CProtocolModel* m_pModel;
    CSessionModel* m_pSessionModel;
};
