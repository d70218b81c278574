#ifndef SIMCOMMANDREGISTRY_H
#define SIMCOMMANDREGISTRY_H

#include "simframe.h"
#include "simreadercontext.h"
#include "simresponse.h"

#include <QHash>

#include <functional>

// A command's behaviour: the request in, what to send back out.
using SimCommandHandler
        = std::function<SimResponse(const SimFrame &request, SimReaderContext &context)>;

// Command handlers by command key (cmd1 * 256 + cmd2).
class SimCommandRegistry
{
public:
    void setHandler(quint8 cmd1, quint8 cmd2, const SimCommandHandler &handler);
    void removeHandler(quint8 cmd1, quint8 cmd2);
    // The handler of key, or an empty function.
    SimCommandHandler handler(quint16 key) const { return m_handlers.value(key); }
    bool hasHandler(quint16 key) const { return m_handlers.contains(key); }

private:
    QHash<quint16, SimCommandHandler> m_handlers;
};

#endif // SIMCOMMANDREGISTRY_H
