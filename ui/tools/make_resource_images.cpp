// make-resource-images OUTDIR: draws the program's bitmaps and icons into OUTDIR as PNG files.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

#include "ui/tools/ResourceArtwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-resource-images OUTDIR\n");
    return 2;
  }
  // Text needs the font system, which needs an application object.
  QGuiApplication application(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const struct {
    const char* name;
    QImage image;
  } images[] = {
      {"bitmap128.png", ResourceArtwork::ToolbarStrip()},  {"bitmap146.png", ResourceArtwork::EntryStrip()},
      {"bitmap128-2x.png", ResourceArtwork::ToolbarStrip(2)},
      {"bitmap184.png", ResourceArtwork::SplashPicture()}, {"icon128.png", ResourceArtwork::ProgramIcon()},
      {"icon1200.png", ResourceArtwork::DriveIcon()},      {"icon1201.png", ResourceArtwork::FolderIcon()},
  };
  for (const auto& entry : images) {
    const QString path = out.filePath(QString::fromLatin1(entry.name));
    if (!entry.image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
