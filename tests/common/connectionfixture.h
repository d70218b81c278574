#ifndef CONNECTIONFIXTURE_H
#define CONNECTIONFIXTURE_H

#include "ptypair.h"
#include "qzatprotocolhandlerzat.h"
#include "simreader.h"

#include <memory>

// A simulated reader and the program's ZAT connection to it over a real transport: a local
// socket (the fastest), TCP on 127.0.0.1, or a serial port on a socat pty pair.
//
//   ConnectionFixture link;
//   QVERIFY(link.open(ConnectionFixture::Tcp));
//   link.sim.scriptOnce(0x01, 0x01, SimResponse::failure(0x77));
//   link.handler->setResponseTimeout(200);   // a case without an answer waits less
//   QCOMPARE(link.handler->getReaderID(id), int(RESULT_NOK));
//   QCOMPARE(link.handler->lastSent(), expectedFrame);
//
// The simulated reader runs in a thread of its own, so the connection's operations may block
// the test thread. A reader object can take the connection over: handler.release().
class ConnectionFixture
{
public:
    enum Transport { Local, Tcp, Serial };

    ConnectionFixture();
    ~ConnectionFixture();
    ConnectionFixture(const ConnectionFixture &) = delete;
    ConnectionFixture &operator=(const ConnectionFixture &) = delete;

    // Connects; false when the connection cannot be made. Once per fixture.
    bool open(Transport transport = Local);

    SimReader sim;
    // The connection, with its own timeouts until the test sets others; null before open().
    std::unique_ptr<QzatProtocolHandlerZAT> handler;

private:
    std::unique_ptr<PtyPair> m_pty;
};

#endif // CONNECTIONFIXTURE_H
