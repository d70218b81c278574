#ifndef SIMRESPONDER_H
#define SIMRESPONDER_H

#include "simcommandregistry.h"
#include "simframe.h"
#include "simresponse.h"
#include "simscriptbook.h"

#include <memory>
#include <vector>

class SimCommandFamily;
class SimReaderContext;

// Decides what the reader answers to one request: scripts first, then the command's handler,
// then the default reply.
class SimResponder
{
public:
    SimResponder();
    ~SimResponder();

    SimScriptBook &scripts() { return m_scripts; }
    SimCommandRegistry &registry() { return m_registry; }

    SimResponse respond(const SimFrame &request, SimReaderContext &context);

    // While silent every request gets silence, scripts and handlers untouched.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }

    // Status 00 alone; silence for the commands a reader does not answer.
    static SimResponse defaultResponse(const SimFrame &request);
    static bool expectsNoReply(const SimFrame &request);

private:
    // The command families that give the simulated reader its behaviour register here.
    void installBuiltInFamilies();

    SimScriptBook m_scripts;
    SimCommandRegistry m_registry;
    std::vector<std::unique_ptr<SimCommandFamily>> m_families;
    bool m_silent = false;
};

#endif // SIMRESPONDER_H
