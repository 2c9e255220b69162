// Draws the program's status icon, a camera glyph in black on transparent: a template image,
// whose shape alone the tray shows, in the panel's colour. The program shows it at 18 points;
// drawn at four times that, it stays sharp on screens of twice the density and more.
#include <QImage>
#include <QString>
#include <cstdio>

#include "platform/linux/tray/glyphs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QImage icon = platform::linux_desktop::cameraGlyph(72, Qt::black);
    if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
