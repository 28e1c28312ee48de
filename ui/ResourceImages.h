#pragma once

#include <QIcon>
#include <QPixmap>

#include <cstdint>

// The drawn bitmaps and icons compiled into the program, by resource id.
class ResourceImages {
 public:
  // Bitmaps 128 (toolbar strip), 146 (entry images) and 184 (splash); null when unknown.
  static QPixmap Bitmap(uint32_t id);
  // Icons 128 (program), 1200 (drive) and 1201 (folder); null when unknown.
  static QIcon Icon(uint32_t id);
  // One 40 × 15 image of the toolbar strip: 0 "Recover", 1 to 26 the drives A: to Z:.
  static QPixmap ToolbarImage(int index);
  // The same image as an icon with a picture for screens of pixel ratio 1 and one drawn
  // at twice the pixels for ratio 2 and above, so that its text stays sharp there.
  static QIcon ToolbarIcon(int index);
};
