// The point-side and item notification commands: their message numbers, payloads
// and debug texts, also with no payload, and that they change nothing when run.
#include "anatomy/NotifyCommands.h"

#include "store/item/Item.h"
#include "store/protocol/AnatomyPoint.h"
#include "store/protocol/Meridian.h"
#include "store/protocol/TovricProtocol.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each payload carries a name that shows up in the debug texts below. The point's description is
// checked again at the end to see that running the commands left it alone.
TEST(NotifyCommands, NumbersAndDebugTexts) {
    CAnatomyPoint point;
    point.m_strDescription = "Lung 1";
    CTovricProtocol protocol;
    protocol.m_strSeqName = "Basic";
    CMeridian meridian;
    meridian.m_strMeridianName = "Lung";
    CItem item;
    item.m_ItemName = "Arnica";

    // Each row pairs a command with the message number and debug text it must report. Every
    // command is held through its MvcCommand base, so the loop uses only the shared interface.
    struct Case {
        std::unique_ptr<MvcCommand> cmd;
        UINT id;
        const char* debug;   // null: the text is left as it was
    };
    // The first thirteen rows carry a payload. The last five are built with no payload or with
    // nullptr, and their debug text must end in an empty name rather than fail.
    Case cases[] = {
        {std::make_unique<CPointDrawCmd>(&point), 4161, "CPointDrawCmd: Lung 1"},
        {std::make_unique<CPointEraseCmd>(&point), 4162, "CPointEraseCmd: Lung 1"},
        {std::make_unique<CUpdatePointTextCmd>(&point), 4163, "CUpdatePointTextCmd: Lung 1"},
        {std::make_unique<CPointSelectCmd>(&point, true), 4164, "CPointSelectCmd: Lung 1"},
        {std::make_unique<CLoadImageCmd>(-7, 1), 4165, "CLoadImageCmd: id = -7"},
        {std::make_unique<CProtocolSelectCmd>(&protocol), 4166, "CProtocolSelectCmd: Basic"},
        {std::make_unique<CLoadProtocolListCmd>(), 4167, nullptr},
        {std::make_unique<CMeridianSelectCmd>(&meridian), 4168, "CMeridianSelectCmd: Lung"},
        {std::make_unique<CEditorPointDrawCmd>(&point), 20561, "CEditorPointDrawCmd: Lung 1"},
        {std::make_unique<CEditorAddPointCmd>(&point), 20566, "CEditorAddPointCmd: Lung 1"},
        {std::make_unique<CUpdateItemStateCmd>(&item), 8225, "CUpdateItemStateCmd: Arnica"},
        {std::make_unique<CItemLinkCmd>(33), 8228, "CItemLinkCmd: m_nMeridianCSID = 33"},
        {std::make_unique<CSelectItemCmd>(&item), 8274, nullptr},
        // No payload: the observers show their "none" state.
        {std::make_unique<CPointDrawCmd>(), 4161, "CPointDrawCmd: "},
        {std::make_unique<CUpdatePointTextCmd>(nullptr), 4163, "CUpdatePointTextCmd: "},
        {std::make_unique<CProtocolSelectCmd>(nullptr), 4166, "CProtocolSelectCmd: "},
        {std::make_unique<CMeridianSelectCmd>(nullptr), 4168, "CMeridianSelectCmd: "},
        {std::make_unique<CUpdateItemStateCmd>(nullptr), 8225, "CUpdateItemStateCmd: "},
    };
    // Every row goes through the same checks: the number, the debug text, Execute and Unexecute
    // both returning true, and flags equal to 1.
    for (const Case& c : cases) {
        EXPECT_EQ(c.cmd->GetMessageId(), c.id);
        // Seeding the text with "unchanged" separates commands that write no debug text at all
        // (CLoadProtocolListCmd, CSelectItemCmd) from commands that write an empty name.
        std::string text = "unchanged";
        c.cmd->GetDebugText(text);
        // Streaming the id names the failing row, since the loop has no index.
        EXPECT_EQ(text, c.debug ? c.debug : "unchanged") << c.id;
        EXPECT_TRUE(c.cmd->Execute());
        EXPECT_TRUE(c.cmd->Unexecute());
        EXPECT_EQ(c.cmd->GetFlags(), 1u);
    }
    // Every command ran Execute and Unexecute on the same point object, yet its description is
    // unchanged.
    EXPECT_EQ(point.m_strDescription, "Lung 1") << "running a notification changes nothing";
}

// A switch case label has to be a constant expression, so this test only compiles if kMessageId is
// a compile-time constant.
TEST(NotifyCommands, TheNumberIsAConstantObserversCanSwitchOn) {
    // The object is const, so GetMessageId has to be callable on a const command.
    const CPointSelectCmd cmd(nullptr, false);
    switch (cmd.GetMessageId()) {
    case CPointSelectCmd::kMessageId:
        SUCCEED();
        break;
    default:
        ADD_FAILURE();
    }
    // The selected flag given to the constructor is kept as passed.
    EXPECT_FALSE(cmd.m_bSelected);
}

}  // namespace
