#ifndef SIMCOMMANDFAMILY_H
#define SIMCOMMANDFAMILY_H

class SimCommandRegistry;

// A group of related commands (identity queries, RF settings, GPIO, the boot loader...) that
// registers one handler per command. Each family is a class of its own; SimResponder installs
// the built-in ones (see SimResponder::installBuiltInFamilies).
class SimCommandFamily
{
public:
    virtual ~SimCommandFamily() = default;
    virtual void registerHandlers(SimCommandRegistry &registry) = 0;
};

#endif // SIMCOMMANDFAMILY_H
