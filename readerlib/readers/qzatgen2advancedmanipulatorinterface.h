#ifndef QZATGEN2ADVANCEDMANIPULATORINTERFACE_H
#define QZATGEN2ADVANCEDMANIPULATORINTERFACE_H

#include "qzatgen2manipulatorinterface.h"

// Gen2 manipulator that also locks and kills tags and sends the reader's custom tag commands.
// The custom commands take their request bytes as they go on the wire; a, d and h are the
// fixed-size parts that the commands check before anything is sent.
class QzatGen2AdvancedManipulatorInterface : public QzatGen2ManipulatorInterface
{
public:
    ~QzatGen2AdvancedManipulatorInterface() override = default;

    virtual int lockTag(const QString &tagId, uchar mode, uchar memory, const QByteArray &password)
            = 0;
    virtual int killTag(const QString &tagId, const QByteArray &password) = 0;
    virtual int customTagCommand3(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                  uchar e, const QByteArray &f)
            = 0;
    virtual int customTagCommand4(const QString &tagId, QByteArray &result) = 0;
    virtual int customTagCommand5(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                  uchar e, QByteArray &result)
            = 0;
    virtual int customTagCommand6(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                  const QByteArray &f)
            = 0;
    virtual int customTagCommand8(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                  uchar e, const QByteArray &f)
            = 0;
    virtual int customTagCommand7(const QByteArray &a, const QByteArray &h, const QByteArray &d,
                                  uchar n, const QByteArray &bits, bool &flag, QByteArray &result)
            = 0;
    virtual int customTagCommand1(const QString &tagId, const QByteArray &data) = 0;
    virtual int customTagCommand2(const QString &tagId, const QByteArray &data) = 0;
    virtual int customTagCommand3Block(const QString &tagId, uchar b, const QByteArray &data) = 0;
};

#endif // QZATGEN2ADVANCEDMANIPULATORINTERFACE_H
