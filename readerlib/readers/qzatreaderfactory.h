#ifndef QZATREADERFACTORY_H
#define QZATREADERFACTORY_H

class QIODevice;
class QObject;
class QzatReaderInterface;

// The one place where reader objects are made: builds the ZAT connection on an open device,
// asks the reader for its type and creates the reader class of that type.
class QzatReaderFactory
{
public:
    // deviceType is a QzatGlobal::DeviceType. Returns a reader that is not yet identified
    // (the caller runs initDevice), or null when the reader gave no type in five tries or is
    // no reader of the line. The caller owns the reader; the reader owns the connection, and
    // the connection the device. On null the device is already closed and deleted.
    static QzatReaderInterface *getReader(QIODevice *device, int deviceType,
                                          QObject *parent = nullptr);

private:
    QzatReaderFactory() = delete;
};

#endif // QZATREADERFACTORY_H
