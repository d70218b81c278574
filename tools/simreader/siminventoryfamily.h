#ifndef SIMINVENTORYFAMILY_H
#define SIMINVENTORYFAMILY_H

#include "simcommandfamily.h"
#include "simframe.h"
#include "simresponse.h"

#include <QByteArray>
#include <QList>

class SimReaderContext;
struct SimReaderState;
struct SimTagInField;

// The inventory, tag and application commands, answered from the inventory block of
// SimReaderState:
//   10-01 / 10-02  activate / deactivate a notification id
//   50-01          single inventory: the tags in the field, tagsPerInventoryFrame per frame
//   50-02          cyclic inventory on (01 [time]) / off (00); while on, every tag's event
//                  comes as interrupt 90-02 each cyclicTagIntervalMs, and the reader-state
//                  interrupt says scanning / idle
//   50-03 / 50-04  read / write tag memory (byte addresses), immediately or as pending results
//   50-05 / 50-06  lock / kill a tag
//   50-10          custom tag command: status 00 and customTagResults of its id
//   50-20          read several memory areas of one tag
//   70-01          application command: recorded, answered with applicationResult
// Tag failures answer with a status byte of the tag-error range (see TagStatus).
class SimInventoryFamily : public SimCommandFamily
{
public:
    enum TagStatus : quint8 {
        TagNotFound = 0xA0,
        WrongPassword = 0xA1,
        MemoryOverrun = 0xA2,
        MemoryLocked = 0xA3,
        BadRequest = 0xA4 // the request's fields do not add up
    };

    void registerHandlers(SimCommandRegistry &registry) override;

    // The item bytes of the event an inventory reports for a tag (id and antenna).
    static QByteArray tagEvent(const SimTagInField &tag);

private:
    SimResponse notification(const SimFrame &request, SimReaderContext &context, bool on);
    SimResponse singleInventory(SimReaderContext &context);
    SimResponse cyclicInventory(const SimFrame &request, SimReaderContext &context);
    SimResponse readFromTag(const SimFrame &request, SimReaderContext &context);
    SimResponse writeToTag(const SimFrame &request, SimReaderContext &context);
    SimResponse lockTag(const SimFrame &request, SimReaderContext &context);
    SimResponse killTag(const SimFrame &request, SimReaderContext &context);
    SimResponse customTagCommand(const SimFrame &request, SimReaderContext &context);
    SimResponse readMultipleFromTag(const SimFrame &request, SimReaderContext &context);
    SimResponse applicationCommand(const SimFrame &request, SimReaderContext &context);

    void stopCyclicInventory(SimReaderContext &context);

    // Ids of the periodic tag events of a running cyclic inventory.
    QList<int> m_cyclicEvents;
};

#endif // SIMINVENTORYFAMILY_H
