#include "ui/ResourceImages.h"

#include <QBitmap>
#include <QImage>
#include <QString>

#include "ui/tools/ResourceArtwork.h"

QPixmap ResourceImages::Bitmap(uint32_t id) {
  return QPixmap(QString(":/images/bitmap%1.png").arg(id));
}

QIcon ResourceImages::Icon(uint32_t id) {
  const QPixmap image(QString(":/images/icon%1.png").arg(id));
  return image.isNull() ? QIcon() : QIcon(image);
}

namespace {
// One picture of a toolbar strip drawn at scale, its button face masked out.
QPixmap StripCell(const QString& file, int index, int scale) {
  const QImage cell = QPixmap(file).toImage().convertToFormat(QImage::Format_RGB32).copy(
      index * ResourceArtwork::kToolbarImageWidth * scale, 0, ResourceArtwork::kToolbarImageWidth * scale,
      ResourceArtwork::kToolbarImageHeight * scale);
  QPixmap image = QPixmap::fromImage(cell);
  image.setMask(QBitmap::fromImage(cell.createMaskFromColor(ResourceArtwork::ButtonFace().rgb(), Qt::MaskInColor)));
  image.setDevicePixelRatio(scale);
  return image;
}
}  // namespace

QIcon ResourceImages::ToolbarIcon(int index) {
  if (index < 0 || index >= ResourceArtwork::kToolbarImageCount) return {};
  QIcon icon;
  icon.addPixmap(StripCell(":/images/bitmap128.png", index, 1));
  icon.addPixmap(StripCell(":/images/bitmap128-2x.png", index, 2));
  return icon;
}

QPixmap ResourceImages::ToolbarImage(int index) {
  // QImage::copy fills whatever lies outside the source with zero pixels, so an unchecked index
  // would give a blank cell, not a null pixmap.
  if (index < 0 || index >= ResourceArtwork::kToolbarImageCount) return {};
  const QImage cell = Bitmap(128).toImage().convertToFormat(QImage::Format_RGB32).copy(
      index * ResourceArtwork::kToolbarImageWidth, 0, ResourceArtwork::kToolbarImageWidth,
      ResourceArtwork::kToolbarImageHeight);
  // The button face of the strip shows the toolbar's own colour, as the old toolbar did.
  QPixmap image = QPixmap::fromImage(cell);
  image.setMask(QBitmap::fromImage(cell.createMaskFromColor(ResourceArtwork::ButtonFace().rgb(), Qt::MaskInColor)));
  return image;
}
