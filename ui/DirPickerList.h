#pragma once

#include <QIcon>
#include <QListWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DestinationPlaces.h"

class CTemplateDialog;
class QItemSelection;

constexpr int PICKER_MODE_DRIVES = 0;       // the list shows drive letters and places
constexpr int PICKER_MODE_DIRECTORIES = 1;  // the list shows the subdirectories of its current path
constexpr int PICKER_KIND_DRIVE = 1;
constexpr int PICKER_KIND_DIRECTORY = 2;
constexpr int PICKER_KIND_SPARE = 4;    // a kind that lists nothing
constexpr int PICKER_KIND_PLACE = 8;    // a directory people keep files in: home, a mounted stick
constexpr int PICKER_KIND_PARENT = 16;  // the ".." row: one level up
constexpr int PICKER_ALL_KINDS = PICKER_KIND_DRIVE | PICKER_KIND_DIRECTORY | PICKER_KIND_SPARE;
constexpr int IDC_PICKER_SORT_BOX = 48888;

// One of the destination dialog's two pickers: the drives and places that can take files,
// or the subdirectories of a path. A row is chosen with one click or the arrow keys, and
// the path it leads to goes into the dialog's edit box; a drive or place chosen shows its
// top level in the peer list. A directory is entered with a double-click or Enter, and the
// ".." row leads back up. Names pass through a hidden sorted list box to come out sorted
// without regard to case.
class CDirPickerList : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kKindRole = Qt::UserRole;
  static constexpr int kNameRole = Qt::UserRole + 1;  // the name's bytes as the host gave them
  static constexpr int kPathRole = Qt::UserRole + 2;  // a drive or place row: its root as a drive path

  CDirPickerList();

  // Makes the list a child of parent at rect (client pixels), writing chosen paths into
  // the parent's edit box editId; the icons are resource ids for the images 0 to 2 (0 adds
  // none). Without a parent the list cannot be made: a plain message box says so, false.
  bool Create(char excludedDrive, int listMode, CTemplateDialog* parent, const QRect& rect, int editId,
              int kindMask, uint32_t firstIcon, uint32_t secondIcon, uint32_t thirdIcon);
  // Lists the rows for the current path; true when any kind was handled.
  bool Fill(const std::string& pattern);
  // Set once both lists exist; peer is the list a drive row hands its root to (or null).
  void Link(CDirPickerList* peer);
  void ResetPath() { m_strCurrentPath.clear(); }
  // The places the drive list offers after the drive letters.
  void SetPlaces(std::vector<DestinationPlace> places) { m_places = std::move(places); }
  // The directory list: shows the subdirectories of path (a drive path ending in "\"),
  // with root as the top that ".." does not go above.
  void ShowPath(const std::string& root, const std::string& path);
  // The drive list: chooses the row whose root holds drivePath (the longest one), as a
  // click would; false when none does.
  bool ChooseRootOf(const std::string& drivePath);
  // Enters the directory of a row, or goes up for "..": what a double-click or Enter does.
  void EnterRow(QListWidgetItem* row);

  const std::string& currentPath() const { return m_strCurrentPath; }
  const std::string& rootPath() const { return m_strRootPath; }
  const std::string& pattern() const { return m_strPattern; }
  bool hasSubdirectory() const { return m_bHasSubdirectory; }
  // The names in the sort box, in its order.
  std::vector<std::string> SortBoxNames() const;
  // How a path is shown in the edit box: a path on the drive that stands for the host's
  // root as the host path ("/home/ana/"), any other as it is.
  static std::string ShownPath(const std::string& drivePath);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int ListKind(int kind);
  int CollectSubdirectories();
  void AddSorted(const std::string& name);
  void AddPlaceRows();
  void OnRowChosen(QListWidgetItem* row);
  void OnSelectionChanged(const QItemSelection& selected);
  void HandRootToPeer(const std::string& root);
  void WriteEditBox(const std::string& path);
  bool IsRootOfDrive() const;

  int m_nListMode = PICKER_MODE_DRIVES;
  char m_chExcludedDrive = 0;
  CTemplateDialog* m_pParent = nullptr;
  int m_nEditId = 0;
  int m_nKindMask = 0;
  std::string m_strCurrentPath;
  std::string m_strRootPath;
  std::string m_strPattern = "*.*";
  QListWidget m_wndSortBox;
  std::vector<QIcon> m_ImageList;
  std::vector<DestinationPlace> m_places;
  bool m_bHasSubdirectory = false;
  bool m_bLinked = false;
  bool m_bInRowChosen = false;
  CDirPickerList* m_pPeer = nullptr;
};
