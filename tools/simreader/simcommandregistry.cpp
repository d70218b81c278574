/*
 * Stores each handler under its combined command key, so a later registration replaces an earlier
 * one and an empty function unregisters the command.
 */
#include "simcommandregistry.h"

void SimCommandRegistry::setHandler(quint8 cmd1, quint8 cmd2, const SimCommandHandler &handler)
{
    if (handler)
        m_handlers.insert(SimFrame::key(cmd1, cmd2), handler);
    else
        removeHandler(cmd1, cmd2);
}

void SimCommandRegistry::removeHandler(quint8 cmd1, quint8 cmd2)
{
    m_handlers.remove(SimFrame::key(cmd1, cmd2));
}
