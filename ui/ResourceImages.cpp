/*
 * Loads the PNG resources by building each path from its id, and cuts single toolbar images out of
 * the strip, bitmap 128.
 */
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
