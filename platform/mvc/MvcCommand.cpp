// The defaults of MvcCommand: no message number, no debug text, nothing to do.
#include "platform/mvc/MvcCommand.h"

MvcCommand::~MvcCommand() = default;

UINT MvcCommand::GetMessageId() const { return 0; }

void MvcCommand::GetDebugText(std::string& /*text*/) const {}

bool MvcCommand::Execute() { return true; }

bool MvcCommand::Unexecute() { return true; }
