#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

// Makes SIGINT and SIGTERM quit the application's event loop, so a tool's clean-up (stopping its
// socat, writing its files) runs on the way out. Call once, after the application exists.
void quitOnTerminationSignals();

#endif // TERMINATIONSIGNALS_H
