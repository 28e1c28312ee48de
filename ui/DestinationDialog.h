#pragma once

#include <string>

#include "ui/DirPickerList.h"
#include "ui/TemplateDialog.h"

class CDezUzerDoc;
class QLineEdit;

constexpr uint32_t IDD_DESTINATION_DIRECTORY = 162;
constexpr int IDC_DESTINATION_PATH = 1000;
constexpr int IDCANCEL_BUTTON = 2;

// "Destination Directory", dialog 162: where the recover command writes. The user picks a
// drive on the left and a directory on the right, or types a path; OK refuses what cannot
// be a destination and makes the missing directories, Cancel (and Escape) tells the
// document the user gave up. Both results go to the document.
class CDestDirDlg : public CTemplateDialog {
  Q_OBJECT

 public:
  explicit CDestDirDlg(CDezUzerDoc& document, QWidget* parent = nullptr);

  // Creates and links the two picker lists (the construction does this): the drive list
  // is filled, the directory list and the edit box start empty.
  bool OnInitDialog();
  void OnOK();
  void OnCancel();

  CDirPickerList& driveList() { return m_DriveList; }
  CDirPickerList& directoryList() { return m_DirList; }
  QLineEdit* pathEdit() const { return m_pPathEdit; }
  // The edit box text as OK last read it.
  const std::string& resultText() const { return m_strResult; }

  // OK and Enter, Cancel, Escape and a close request end up in OnOK and OnCancel.
  void accept() override;
  void reject() override;

 private:
  CDezUzerDoc& m_document;
  std::string m_strPattern = "*.*";
  CDirPickerList m_DriveList;
  CDirPickerList m_DirList;
  std::string m_strResult;
  QLineEdit* m_pPathEdit = nullptr;
};
