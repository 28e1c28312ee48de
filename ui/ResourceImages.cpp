#include "ui/ResourceImages.h"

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
  if (index < 0 || index >= ResourceArtwork::kToolbarImageCount) return {};
  return Bitmap(128).copy(index * ResourceArtwork::kToolbarImageWidth, 0, ResourceArtwork::kToolbarImageWidth,
                          ResourceArtwork::kToolbarImageHeight);
}
