// vl4-skin-export FOLDER: writes the skin (frame panels, slider parts, button
// faces at the main window's sizes, the program icon) as PNG files, the
// artwork that resources/skin holds.
#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <cstdio>

#include "mainwindow/DialogFont.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/SkinArt.h"

// Draws each piece of artwork in memory and saves it below the folder given, where existing files
// of the same names are overwritten. Without a folder it ends with status 2 before drawing.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vl4-skin-export FOLDER\n");
        return 2;
    }
    using namespace vl4::mw;
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the output folder too when it is missing, since the whole path is made.
    out.mkpath("faces");
    int written = 0;
    auto save = [&](const QPixmap& pm, const QString& name) {
        // Counts only pictures that were drawn and saved, so the printed total is the number of
        // files written.
        if (!pm.isNull() && pm.save(out.filePath(name))) ++written;
    };
    for (int id = kSkinLowerPanel; id <= kSkinMeterLit; ++id) save(SkinBitmapDrawn(id), QString("%1.png").arg(id));
    for (int id = kSkinChartFirst; id <= kSkinChartLast; ++id) save(SkinBitmapDrawn(id), QString("%1.png").arg(id));
    QSet<QString> done;
    for (const TemplateItem& item : MainWindowTemplate().items) {
        if (item.kind != ItemKind::BitmapButton) continue;
        const QSize size = DialogUnitsToPixels(QRect(item.x, item.y, item.cx, item.cy), BaseUnits{6, 13}).size();
        // Buttons with the same text and pixel size would give the same file names, so they are
        // drawn once; another size gets its own set of four faces.
        const QString key = QString("%1_%2x%3").arg(item.text).arg(size.width()).arg(size.height());
        if (done.contains(key)) continue;
        done.insert(key);
        for (char face : {'U', 'D', 'F', 'X'})
            save(ButtonFaceDrawn(item.text, face, size),
                 QString("faces/%1%2_%3x%4.png").arg(item.text).arg(face).arg(size.width()).arg(size.height()));
    }
    for (int s : {16, 32, 48, 64, 128, 256}) save(AppIcon(s), QString("icon-%1.png").arg(s));
    std::printf("%d files\n", written);
    return 0;
}
