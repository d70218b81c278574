#ifndef SIMCONFIGURATIONFAMILY_H
#define SIMCONFIGURATIONFAMILY_H

#include "simcommandfamily.h"
#include "simframe.h"
#include "simresponse.h"

class SimReaderContext;

// The commands that change the reader or its connection: reboot, heartbeat, antenna power, the
// RF settings (under both their new codes 03-04..03-07 and their old ones 02-81..02-84), saving
// and restoring the settings, reader parameters, name and location, baud rate and interface,
// the system switch, the boot-loader message, GPIO direction/set/clear, antenna sequence and
// working antenna, and the program's heartbeat answer 90-01.
//
// Every command reads and writes SimReaderState. Answers:
//   - accepted: status 00 (Set Sensitivity: 00 and the value set, two bytes);
//   - a value the reader does not take (attenuation above its maximum, an antenna it does not
//     have): StatusRefused;
//   - a request of the wrong shape: StatusMalformed;
//   - reboot, system switch and 90-01: no answer at all, like a reader.
// The boot-loader message is recorded and answered with SimReaderState::bootloaderReply as it
// stands (any bytes, even none).
//
// Set Heartbeat with a type other than 0 and an interval other than 0 makes the reader send a
// heartbeat interrupt every interval until a later Set Heartbeat switches it off (type 0 or no
// interval), a reboot or a system switch. Heartbeat fields written with SimReader::setState do
// not start or stop anything.
class SimConfigurationFamily : public SimCommandFamily
{
public:
    enum Status : quint8 { StatusRefused = 0x01, StatusMalformed = 0x02 };

    void registerHandlers(SimCommandRegistry &registry) override;

private:
    SimResponse setHeartBeat(const SimFrame &request, SimReaderContext &context);
    SimResponse restart(SimReaderContext &context, bool switchSystem);
    void stopHeartBeats(SimReaderContext &context);

    int m_heartBeatTimer = 0;
};

#endif // SIMCONFIGURATIONFAMILY_H
