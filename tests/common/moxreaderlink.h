#ifndef MOXREADERLINK_H
#define MOXREADERLINK_H

#include "qzatprotocolhandlerzat.h"
#include "qzatzatmoxreader.h"
#include "simreader.h"

#include <QByteArray>
#include <QList>

#include <memory>

// A MOX reader object over TCP on loopback, talking to a simulated reader.
class MoxReaderLink
{
public:
    MoxReaderLink();
    ~MoxReaderLink();

    // Connects and creates the reader (not yet identified).
    bool open();
    // open() and initDevice(), which must succeed; the recording is cleared afterwards.
    bool openAndInit();

    // The payloads of the frames received under cmd1-cmd2, in order.
    QList<QByteArray> payloadsOf(quint8 cmd1, quint8 cmd2) const;

    SimReader sim;
    // Owned by the reader. A test may shorten its reply and pending-result waits, so that the
    // cases without an answer do not wait for the reader's full timeouts.
    QzatProtocolHandlerZAT *handler = nullptr;
    std::unique_ptr<QzatZatMoxReader> reader;
};

#endif // MOXREADERLINK_H
