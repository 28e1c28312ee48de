/*
 * Builds the tree through a series of image operations and stops at the first that fails,
 * returning its result. Deletions come after all the copying, so no file written here can reuse
 * freed entries or clusters.
 */
#include "tests/support/PhotosAndGoneTree.h"

testing::AssertionResult WritePhotosAndGoneTree(const RealImage& image, const std::string& hostFile, int files) {
  auto picture = [](int i) { return "::/Photos of the summer/Beach/picture number " + std::to_string(i) + ".jpg"; };
  // Parents come before their children, since each call makes one directory.
  for (const char* directory : {"::/Photos of the summer", "::/Photos of the summer/Beach", "::/Gone", "::/Gone/Inner"}) {
    if (auto made = image.MakeDir(directory); !made) return made;
  }
  for (int i = 0; i < files; ++i) {
    if (auto copied = image.CopyIn(hostFile, picture(i)); !copied) return copied;
    if (auto copied = image.CopyIn(hostFile, "::/Gone/a file with a long name " + std::to_string(i) + ".txt"); !copied) {
      return copied;
    }
  }
  for (const char* file : {"::/Gone/Inner/deep.txt", "::/kept.txt"}) {
    if (auto copied = image.CopyIn(hostFile, file); !copied) return copied;
  }
  // With files = 7, pictures 0, 3 and 6 go.
  for (int i = 0; i < files; i += 3) {
    if (auto deleted = image.Delete(picture(i)); !deleted) return deleted;
  }
  return image.DeleteTree("::/Gone");
}
