#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/CommandTarget.h"
#include "ui/DriveControls.h"
#include "document/DezUzerDoc.h"

class CDaoListView;
class CDriveAccess;
class CMachineDriveWatch;
class CDaoTreeView;
class CommandRouter;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class ScanWatch;

// The main window: the toolbar with the undelete button and one button per scannable
// drive, the menu with a "Scan drive x:" item per drive, the four-pane status bar, and
// the splitter with the tree on the left and the list on the right.
class CMainFrame : public QMainWindow, public CommandTarget {
  Q_OBJECT

 public:
  static constexpr int kTreeWidth = 212;
  static constexpr int kFirstGap = CDriveControls::kFirstGap;
  static constexpr int kDriveGap = CDriveControls::kDriveGap;
  static constexpr QSize kButtonSize{47, 22};

  CMainFrame(CDezUzerDoc& document, CommandRouter& router);
  ~CMainFrame() override;

  // Toolbar, menus and status bar; false when any of them cannot be made.
  bool OnCreate();
  // The splitter and its two views; the list becomes the active view.
  bool OnCreateClient();
  // The caption: the document's title with the application's.
  void SetDocumentTitle(const QString& title);
  // Adds an image file (opened, dropped, or given to a running window) as the next drive
  // by the argument rules and scans it; false, with the reason shown, when it is refused.
  bool AddImageDrive(const QString& path);
  // Follows the machine's disks from now on: drives appear and go as devices do.
  void WatchMachineDrives();

  // The watch of the scans the drive commands run: closing the window during one asks to
  // stop it (askStop answers; empty: a question box), then the window closes once the scan
  // is over.
  void SetScanWatch(ScanWatch* watch, std::function<bool()> askStop = {});
  // After a scan: the caption and the status bar say when it was stopped.
  void ShowScanEnd(bool stopped);
  // A message that stays in the status bar's message pane in place of "Ready" until the
  // next one (prompts still show while the pointer rests on a command).
  void ShowStatusMessage(const QString& text);

  bool HasCommandHandler(uint32_t id) const override;
  void OnCommand(uint32_t id) override;

  // The view that commands are offered to first.
  CommandTarget* ActiveView() const;
  CDaoTreeView* treeView() const { return m_pTreeView; }
  CDaoListView* listView() const { return m_pListView; }
  QSplitter* splitter() const { return m_pSplitter; }
  QToolBar* toolBar() const { return m_pToolBar; }
  QLabel* messagePane() const { return m_pMessagePane; }
  const QString& driveLetters() const;
  CDriveControls* driveControls() const { return m_pDriveControls.get(); }
  CDriveAccess* driveAccess() const { return m_pDriveAccess.get(); }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BindAccelerators();
  void NameOverflowControls();
  void OnFocusChanged(QWidget* now);
  void Activate(QWidget* view);
  void SwitchPane();
  void OnOpenDiskImage();
  void OnMachineDisksChanged();

  CDezUzerDoc& m_document;
  CommandRouter& m_router;
  std::unique_ptr<CDriveControls> m_pDriveControls;
  std::unique_ptr<CMachineDriveWatch> m_pDriveWatch;
  std::unique_ptr<CDriveAccess> m_pDriveAccess;
  QMenu* m_pRecoverMenu = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QLabel* m_pMessagePane = nullptr;
  QSplitter* m_pSplitter = nullptr;
  CDaoTreeView* m_pTreeView = nullptr;
  CDaoListView* m_pListView = nullptr;
  QWidget* m_pActiveView = nullptr;
  QMetaObject::Connection m_focusConnection;
  ScanWatch* m_pScanWatch = nullptr;
  std::function<bool()> m_askStopScan;
  bool m_bCloseAfterScan = false;
  QString m_strTitle;
  QString m_strIdleMessage;
};
