#ifndef QZATZATPASSWORDMASK_H
#define QZATZATPASSWORDMASK_H

#include <QBitArray>
#include <QByteArray>
#include <QString>

// Finds the tag access and kill passwords in outgoing ZAT frames, so that trace lines can show
// those frames without the passwords. Stateless; the frames themselves are never changed.
//
// The tag commands Read From Tag, Write To Tag, Lock Tag, Kill Tag and Read Multiple From Tag
// carry 4-byte passwords at fixed places after the tag id; every other frame passes unmasked.
class QzatZatPasswordMask
{
public:
    // How a password byte is shown in place of its two hexadecimal digits.
    static QString maskText() { return QStringLiteral("**"); }

    // One flag per byte of a run of frames (a frame, or what the send queue held), set for the
    // bytes of a password. Bytes that do not start a frame are skipped until one does.
    static QBitArray passwordBytes(const QByteArray &frames);

    // Two lower-case hexadecimal digits per byte, nothing between them; a password byte as "**".
    static QString hex(const QByteArray &frames);

    // Each byte through byteFormat ("0x%1 "), whose %1 takes two lower-case hexadecimal digits,
    // or "**" for a password byte.
    static QString dump(const QByteArray &frames, const QString &byteFormat);
};

#endif // QZATZATPASSWORDMASK_H
