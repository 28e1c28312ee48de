#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

// The entry image strip (bitmap 146) cut into its nine 16 × 13 images, magenta made
// transparent. The indices are fixed: 0 open yellow folder, 1 drive, 2 document page,
// 3 closed yellow, 4 closed green, 5 open green, 6 closed cyan, 7 open cyan, 8 empty.
class EntryImageList {
 public:
  static constexpr int kImageCount = 9;

  EntryImageList();

  int Count() const { return static_cast<int>(m_images.size()); }
  // The image at index; a null pixmap outside the list.
  QPixmap Image(int index) const;
  // An icon that shows image normally and selectedImage while its item is selected.
  QIcon Icon(int image, int selectedImage) const;

 private:
  std::vector<QPixmap> m_images;
};
