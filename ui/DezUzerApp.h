#pragma once

#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "ui/CommandTarget.h"
#include "document/DezUzerDoc.h"

class CDocumentCommands;
class CMainFrame;
class CSplashDlg;
class CommandRouter;
class QWidget;
class ScanWatch;

// What the application takes from its surroundings; the defaults are the real ones.
struct AppSetup {
  std::function<uint32_t()> platformId;    // empty: the system's answer
  std::function<std::time_t()> clock;      // empty: time()
  bool showSplash = true;
  // Shows a modal message box; empty: ModalMessageBox::Show.
  std::function<void(QWidget* parent, const std::string& text, MessageIcon icon)> showMessage;
  // Opens a file with the desktop; empty: the desktop's default handler.
  std::function<void(const QString& file)> openHelp;
  // Runs the About box; empty: CAboutDlg modally.
  std::function<void(QWidget* parent)> showAbout;
  // Asked when the main window is closed during a scan: true stops it and closes; empty:
  // a question box.
  std::function<bool()> askStopScan;
};

// The application: starts the document, the main frame and its views in the old
// toolkit's order, and answers the application's commands (About, Exit). It is also the
// document's user: message boxes, the caption and the request to close.
class CDezUzerApp : public CommandTarget, public DocumentUser {
 public:
  explicit CDezUzerApp(AppSetup setup = {});
  ~CDezUzerApp() override;
  CDezUzerApp(const CDezUzerApp&) = delete;
  CDezUzerApp& operator=(const CDezUzerApp&) = delete;

  // The document (with the splash wait), the frame, the views' initial update; the main
  // window is shown. False when the program must end.
  bool InitInstance();

  bool HasCommandHandler(uint32_t id) const override;
  void OnCommand(uint32_t id) override;

  void MessageBox(const std::string& text, MessageIcon icon) override;
  void TitleChanged(const std::string& title) override;
  void CloseApplication() override;

  CDezUzerDoc* document() const { return m_pDocument.get(); }
  CMainFrame* mainFrame() const { return m_pMainFrame.get(); }
  CommandRouter* router() const { return m_pRouter.get(); }
  ScanWatch* scanWatch() const { return m_pScanWatch.get(); }

 private:
  void ConnectScanWatch();

  AppSetup m_setup;
  std::unique_ptr<CommandRouter> m_pRouter;
  std::unique_ptr<ScanWatch> m_pScanWatch;
  std::unique_ptr<CSplashDlg> m_pSplash;
  std::unique_ptr<CDezUzerDoc> m_pDocument;
  std::unique_ptr<CDocumentCommands> m_pDocumentCommands;
  // Declared last: the frame and its views go before the document they point into.
  std::unique_ptr<CMainFrame> m_pMainFrame;
  bool m_bCloseRequested = false;
};
