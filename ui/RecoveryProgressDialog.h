#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// The recover command's progress while it copies: files and bytes done of the selection,
// the file being copied, and Cancel (also Escape), after which no further file is begun.
// Modal: the window takes no other input while a run lets its events through.
class RecoveryProgressDialog : public QDialog {
  Q_OBJECT

 public:
  RecoveryProgressDialog(int files, uint64_t bytes, QWidget* parent = nullptr);

  // Before a file is copied: its name as the list shows it.
  void StartFile(const QString& name);
  // After a file: the run's totals so far.
  void FileDone(uint64_t bytes);
  bool cancelled() const { return m_bCancelled; }
  QPushButton* cancelButton() const { return m_pCancel; }
  QLabel* filesLabel() const { return m_pFiles; }
  QLabel* currentLabel() const { return m_pCurrent; }
  QProgressBar* progressBar() const { return m_pBar; }

  void reject() override;

 signals:
  void cancelRequested();

 private:
  void ShowCounts();

  int m_nFiles;
  uint64_t m_nBytes;
  int m_nFilesDone = 0;
  uint64_t m_nBytesDone = 0;
  bool m_bCancelled = false;
  QLabel* m_pFiles = nullptr;
  QLabel* m_pCurrent = nullptr;
  QProgressBar* m_pBar = nullptr;
  QPushButton* m_pCancel = nullptr;
};
