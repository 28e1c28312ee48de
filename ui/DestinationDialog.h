#pragma once

#include <string>

#include "ui/DirPickerList.h"
#include "ui/TemplateDialog.h"

class CDezUzerDoc;
class QCheckBox;
class QLineEdit;

constexpr uint32_t IDD_DESTINATION_DIRECTORY = 162;
constexpr int IDC_DESTINATION_PATH = 1000;
constexpr int IDCANCEL_BUTTON = 2;

// "Destination Directory", dialog 162: where the recover command writes. The user picks a
// drive or place on the left and a directory on the right, or types a path (a drive path,
// a host path or "~"); OK refuses what cannot be a destination and makes the missing
// directories, Cancel (and Escape) tells the document the user gave up. Both results go
// to the document. The dialog opens at the last destination used, else at home.
class CDestDirDlg : public CTemplateDialog {
  Q_OBJECT

 public:
  explicit CDestDirDlg(CDezUzerDoc& document, QWidget* parent = nullptr);

  // Creates and links the two picker lists (the construction does this), fills the drive
  // list and opens at the start path.
  bool OnInitDialog();
  void OnOK();
  void OnCancel();

  CDirPickerList& driveList() { return m_DriveList; }
  CDirPickerList& directoryList() { return m_DirList; }
  QLineEdit* pathEdit() const { return m_pPathEdit; }
  QCheckBox* keepFoldersBox() const { return m_pKeepFolders; }
  // The edit box text as OK last read it.
  const std::string& resultText() const { return m_strResult; }
  // "Keep folders": the files go under their directories below the destination.
  bool keepFolders() const;

  // OK and Enter, Cancel, Escape and a close request end up in OnOK and OnCancel.
  void accept() override;
  void reject() override;

 private:
  void LayOut();
  void FitScreen();
  void OpenAt(const std::string& text);

  CDezUzerDoc& m_document;
  std::string m_strPattern = "*.*";
  CDirPickerList m_DriveList;
  CDirPickerList m_DirList;
  std::string m_strResult;
  QLineEdit* m_pPathEdit = nullptr;
  QCheckBox* m_pKeepFolders = nullptr;
};
