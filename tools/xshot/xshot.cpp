// xscreenshot: saves the screen of the X display in DISPLAY (or the window whose id is given) as
// PNG.
//
//   DISPLAY=:91 build/tools/xscreenshot out.png [window-id]
#include "privateruntimefolder.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    const PrivateRuntimeFolder runtime;
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: xscreenshot out.png [window-id]\n");
        return 2;
    }
    const WId window = argc > 2 ? WId(QByteArray(argv[2]).toULongLong(nullptr, 0)) : 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(window).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "xscreenshot: could not grab or save\n");
        return 1;
    }
    return 0;
}
