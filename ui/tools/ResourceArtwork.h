#pragma once

#include <QColor>
#include <QImage>

// Draws the program's bitmaps and icons. Each picture is ours, drawn with QPainter in the
// sizes the resources need; the generator writes them as PNG files at build time.
class ResourceArtwork {
 public:
  static constexpr int kToolbarImageWidth = 40;
  static constexpr int kToolbarImageHeight = 15;
  static constexpr int kToolbarImageCount = 27;  // "Recover", then A: to Z:
  static constexpr int kEntryImageWidth = 16;
  static constexpr int kEntryImageHeight = 13;
  static constexpr int kEntryImageCount = 9;
  static constexpr int kSplashWidth = 240;
  static constexpr int kSplashHeight = 200;
  static constexpr int kIconSize = 32;
  // The entry strip's transparent colour.
  static QColor MaskColour() { return QColor(255, 0, 255); }
  // The toolbar strip's background: the button face, which the toolbar shows through.
  static QColor ButtonFace() { return QColor(192, 192, 192); }

  // Bitmap 128: the toolbar strip.
  // scale 2 draws the same strip at twice the pixels, for screens of that pixel ratio.
  static QImage ToolbarStrip(int scale = 1);
  // Bitmap 146: the entry images on magenta.
  static QImage EntryStrip();
  // Bitmap 184: the splash picture, 24-bit colour.
  static QImage SplashPicture();
  // Icons 128 (the program), 1200 (drive), 1201 (folder).
  static QImage ProgramIcon();
  static QImage DriveIcon();
  static QImage FolderIcon();
};
