// pvngen FILE SIZE [SEED]: writes a firmware image of exactly SIZE bytes (see SimPvnImage).
// The update tests and benchmark build their images the same way.

#include "simpvnimage.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    bool sizeOk = false;
    bool seedOk = true;
    const int size = args.size() > 2 ? args.at(2).toInt(&sizeOk) : -1;
    const quint32 seed = args.size() > 3 ? args.at(3).toUInt(&seedOk) : 1;
    if (args.size() < 3 || args.size() > 4 || !sizeOk || size < 0 || !seedOk) {
        err << "usage: pvngen FILE SIZE [SEED]\n";
        return 2;
    }
    if (!SimPvnImage::write(args.at(1), SimPvnImage::build(size, seed))) {
        err << "pvngen: cannot write " << args.at(1) << "\n";
        return 1;
    }
    return 0;
}
