/*
 * Cuts one bitmap strip into equal cells at construction and serves them as pixmaps or as
 * two-state icons.
 */
#include "ui/EntryImageList.h"

#include <QBitmap>
#include <QImage>

#include "ui/CommandIds.h"
#include "ui/ResourceImages.h"
#include "ui/tools/ResourceArtwork.h"

EntryImageList::EntryImageList() {
  // A 32-bit format gives plain colour values, which the mask below compares for an exact match.
  const QImage strip = ResourceImages::Bitmap(IDB_ENTRY_IMAGES).toImage().convertToFormat(QImage::Format_RGB32);
  for (int index = 0; index < kImageCount; ++index) {
    // Cells lie side by side: at a width of 16, cell 3 starts at x = 48.
    const QImage cell = strip.copy(index * ResourceArtwork::kEntryImageWidth, 0, ResourceArtwork::kEntryImageWidth,
                                   ResourceArtwork::kEntryImageHeight);
    QPixmap image = QPixmap::fromImage(cell);
    image.setMask(QBitmap::fromImage(cell.createMaskFromColor(ResourceArtwork::MaskColour().rgb(), Qt::MaskInColor)));
    m_images.push_back(image);
  }
}

QPixmap EntryImageList::Image(int index) const {
  // A bad index yields a null pixmap, so Icon needs no check of its own.
  if (index < 0 || index >= Count()) return {};
  return m_images[static_cast<size_t>(index)];
}

QIcon EntryImageList::Icon(int image, int selectedImage) const {
  QIcon icon;
  icon.addPixmap(Image(image), QIcon::Normal);
  icon.addPixmap(Image(selectedImage), QIcon::Selected);
  return icon;
}
