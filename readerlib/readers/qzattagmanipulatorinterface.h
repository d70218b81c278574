#ifndef QZATTAGMANIPULATORINTERFACE_H
#define QZATTAGMANIPULATORINTERFACE_H

#include <QByteArray>
#include <QString>

class QzatReaderInterface;

// Reads and writes single tags. A reader that can do so hands out this part of itself
// (QzatReaderInterface::getTagManipulator). Tag ids are given as the text of
// QzatGlobal::bytesToString; results are reader result codes, the tag error codes 5 to 9
// included.
class QzatTagManipulatorInterface
{
public:
    virtual ~QzatTagManipulatorInterface() = default;

    virtual int readFromTag(const QString &tagId, uchar bank, ushort address,
                            const QByteArray &password, uchar count, QByteArray &data)
            = 0;
    virtual int writeToTag(const QString &tagId, uchar bank, ushort address,
                           const QByteArray &password, const QByteArray &data, bool retry)
            = 0;
    // The reader that carries this manipulator.
    virtual QzatReaderInterface *manipulatorReader() = 0;
    virtual bool manipulatorFlag() const { return false; }
    virtual int manipulatorLimit() const { return 500; }
};

#endif // QZATTAGMANIPULATORINTERFACE_H
