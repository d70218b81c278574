#ifndef SPECIALENTRY_H
#define SPECIALENTRY_H

#include <QByteArray>
#include <QString>

// Puts a directory entry of the kind named at path, for tests of files that are no regular
// file. A linked target, where there is one, is path + ".target":
//   "fifo"      a FIFO
//   "zero"      a link to a character device node of the test's own that reads as zeros, as
//               the machine's /dev/zero does (made with mknod; see specialEntryUnavailable)
//   "fifolink"  a link to a FIFO
//   "dangling"  a link to nothing
//   "filelink"  a link to a regular file holding content
//   "file"      a regular file holding content
// Empty on success, else what failed. Nothing of the machine's own device nodes is ever linked:
// a regression that writes through the link can only turn the test's own node into a file.
QString makeSpecialEntry(const QString &kind, const QString &path,
                         const QByteArray &content = QByteArray());

// Why an entry of this kind cannot be made here (a device node needs the right to make one,
// root's as a rule), to skip with; empty when it can.
QString specialEntryUnavailable(const QString &kind);

// True when path + ".target" is still a character device node.
bool targetIsADevice(const QString &path);

// Makes a character device node at path that reads as zeros; false when not allowed.
bool makeZeroNode(const QString &path);

#endif // SPECIALENTRY_H
