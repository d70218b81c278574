#ifndef SPECIALENTRY_H
#define SPECIALENTRY_H

#include <QByteArray>
#include <QString>

// Puts a directory entry of the kind named at path, for tests of files that are no regular
// file. A linked target, where there is one, is path + ".target":
//   "fifo"      a FIFO
//   "zero"      a link to /dev/zero
//   "fifolink"  a link to a FIFO
//   "device"    a link to a character device node of the test's own (root only)
//   "dangling"  a link to nothing
//   "filelink"  a link to a regular file holding content
//   "file"      a regular file holding content
// Empty on success, else what failed.
QString makeSpecialEntry(const QString &kind, const QString &path,
                         const QByteArray &content = QByteArray());

// True when /dev/zero is still the machine's character device.
bool devZeroIsADevice();

#endif // SPECIALENTRY_H
