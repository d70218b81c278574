#ifndef SIMBOOTLOADERSTATE_H
#define SIMBOOTLOADERSTATE_H

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The boot loader of the simulated reader (command 03-FF): it takes one firmware image in a
// start frame and numbered data frames, acknowledges each with its 8-bit flow counter and
// sends FINISH on the last data frame of `image`. The acknowledgement of data frame n carries
// the flow byte of the start frame's acknowledgement plus n + 1; a data frame must carry the
// flow byte of the acknowledgement before it. Faults are injected per data frame.
struct SimBootloaderState
{
    enum FaultKind {
        Error, // reply ERROR with the flow byte lowered by value: resend from value frames back
        Reset, // reply RESET: start again with the start frame
        Flow, // take the frame, then ask for value frames more than the next one (may be < 0)
        Flag, // reply with the flag byte value: not taken, the same frame again
        Silence, // the frame is lost: no reply, not taken
        LostReply, // the frame is taken but its acknowledgement is lost
        Mute, // from this frame on nothing is answered any more
        Reply // reply with the payload `reply` as it stands (short, empty, not a boot-loader reply)
    };
    struct Fault
    {
        int frame = 0; // data-frame index at which it fires once; -1: the start frame
        FaultKind kind = Error;
        int value = 0;
        QByteArray reply;
    };

    // What the boot loader expects: the whole .pvn file. FINISH follows its last data frame.
    QByteArray image;
    quint8 firstFlow = 0x05;
    // The flow counter wraps at this value: 256, or 255 for a boot loader that never uses FF
    // and counts from 254 on to 0.
    int flowModulo = 256;
    QList<Fault> faults;

    // Progress, as the boot loader sees it.
    int nextFrame = -1; // -1: waiting for the start frame
    quint8 flow = 0x05;
    bool started = false; // a start frame has been seen since the flow was set
    bool muted = false;
    bool finished = false;
    QByteArray lastReply; // answered again to a repeat request

    // What arrived: header and start block of the last start frame, the data bytes at their
    // place in the file (so that receivedStart + receivedData is the file), and every frame
    // taken, by index, in order; start frames and repeat requests received.
    QByteArray receivedStart;
    QByteArray receivedData;
    QList<int> takenFrames;
    int startFrames = 0;
    int repeatRequests = 0;

    // A fresh boot loader for image.
    void load(const QByteArray &file, quint8 startFlow = 0x05, int modulo = 256)
    {
        *this = SimBootloaderState();
        image = file;
        firstFlow = startFlow;
        flow = startFlow;
        flowModulo = modulo;
    }
    void inject(int frame, FaultKind kind, int value = 0, const QByteArray &reply = QByteArray())
    {
        Fault fault;
        fault.frame = frame;
        fault.kind = kind;
        fault.value = value;
        fault.reply = reply;
        faults.append(fault);
    }
};

#endif // SIMBOOTLOADERSTATE_H
