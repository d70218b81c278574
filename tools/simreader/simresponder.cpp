#include "simresponder.h"

#include "simcommandfamily.h"
#include "simconfigurationfamily.h"
#include "simidentityfamily.h"
#include "siminventoryfamily.h"
#include "simreadercontext.h"

namespace {
const quint8 SystemGroup = 0x03;
const quint8 Reboot = 0x01;
const quint8 SwitchSystem = 0xFE;
} // namespace

SimResponder::SimResponder()
{
    installBuiltInFamilies();
}

SimResponder::~SimResponder() = default;

void SimResponder::installBuiltInFamilies()
{
    // Commands no family answers get the default reply unless a test scripts them or sets a
    // handler. Add each family as m_families.push_back(std::make_unique<...>()).
    m_families.push_back(std::make_unique<SimInventoryFamily>());
    m_families.push_back(std::make_unique<SimIdentityFamily>());
    m_families.push_back(std::make_unique<SimConfigurationFamily>());
    for (const auto &family : m_families)
        family->registerHandlers(m_registry);
}

SimResponse SimResponder::respond(const SimFrame &request, SimReaderContext &context)
{
    if (m_silent)
        return SimResponse::silence();
    if (std::optional<SimResponse> scripted = m_scripts.take(request.key()))
        return *scripted;
    if (const SimCommandHandler handler = m_registry.handler(request.key()))
        return handler(request, context);
    return defaultResponse(request);
}

bool SimResponder::expectsNoReply(const SimFrame &request)
{
    if (request.cmd1 == SimFrame::InterruptGroup)
        return true; // an answer of the same key would read as an interrupt
    return request.cmd1 == SystemGroup && (request.cmd2 == Reboot || request.cmd2 == SwitchSystem);
}

SimResponse SimResponder::defaultResponse(const SimFrame &request)
{
    return expectsNoReply(request) ? SimResponse::silence() : SimResponse::ok();
}
