#pragma once

#include <QIcon>
#include <QListWidget>

#include <cstdint>
#include <string>
#include <vector>

class CTemplateDialog;
class QItemSelection;

constexpr int PICKER_MODE_DRIVES = 0;       // the list shows drive letters
constexpr int PICKER_MODE_DIRECTORIES = 1;  // the list shows the subdirectories of its current path
constexpr int PICKER_KIND_DRIVE = 1;
constexpr int PICKER_KIND_DIRECTORY = 2;
constexpr int PICKER_KIND_SPARE = 4;              // a kind that lists nothing
constexpr int PICKER_KIND_SUBDIRECTORY_TEST = 42;  // ListKind's question: does the path have any?
constexpr int PICKER_ALL_KINDS = PICKER_KIND_DRIVE | PICKER_KIND_DIRECTORY | PICKER_KIND_SPARE;
constexpr int IDC_PICKER_SORT_BOX = 48888;

// One of the destination dialog's two pickers: the drives, or the subdirectories of a
// path. Choosing a row writes the path it leads to into the dialog's edit box; a drive
// hands its root to the peer list, a directory with subdirectories is entered, one
// without is only chosen. Names pass through a hidden sorted list box to come out sorted
// without regard to case.
class CDirPickerList : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kKindRole = Qt::UserRole;
  static constexpr int kNameRole = Qt::UserRole + 1;  // the name's bytes as the host gave them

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

  const std::string& currentPath() const { return m_strCurrentPath; }
  const std::string& pattern() const { return m_strPattern; }
  bool hasSubdirectory() const { return m_bHasSubdirectory; }
  // The names in the sort box, in its order.
  std::vector<std::string> SortBoxNames() const;

 private:
  int ListKind(int kind);
  int CollectSubdirectories();
  bool HasNoSubdirectory();
  void AddSorted(const std::string& name);
  void OnItemChanged(QListWidgetItem* row);
  void OnSelectionChanged(const QItemSelection& selected);
  void WriteEditBox(const std::string& path);

  int m_nListMode = PICKER_MODE_DRIVES;
  char m_chExcludedDrive = 0;
  CTemplateDialog* m_pParent = nullptr;
  int m_nEditId = 0;
  int m_nKindMask = 0;
  std::string m_strCurrentPath;
  std::string m_strPattern = "*.*";
  std::string m_strPreviousPath;
  QListWidget m_wndSortBox;
  std::vector<QIcon> m_ImageList;
  bool m_bHasSubdirectory = false;
  bool m_bLinked = false;
  bool m_bUpdatingFromPeer = false;
  bool m_bInItemChanged = false;
  CDirPickerList* m_pPeer = nullptr;
};
