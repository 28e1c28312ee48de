#include "ui/DezUzerApp.h"

#include <QMetaObject>

#include "ui/AboutDialog.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DirectoryTreeView.h"
#include "ui/DocumentCommands.h"
#include "ui/MainFrame.h"
#include "ui/ModalMessageBox.h"
#include "ui/ScanProgressDialog.h"
#include "ui/ScanWatch.h"
#include "ui/DeletedFileListView.h"
#include "ui/WindowPlacement.h"
#include "ui/SplashDialog.h"
#include "ui/StringTable.h"

CDezUzerApp::CDezUzerApp(AppSetup setup)
    : m_setup(std::move(setup)), m_pRouter(std::make_unique<CommandRouter>()), m_pScanWatch(std::make_unique<ScanWatch>()) {
  if (!m_setup.showMessage) m_setup.showMessage = &ModalMessageBox::Show;
  if (!m_setup.showAbout) {
    m_setup.showAbout = [](QWidget* parent) {
      CAboutDlg about(parent);
      about.exec();
    };
  }
}

CDezUzerApp::~CDezUzerApp() {
  // The frame's views unregister from the document as they go.
  m_pMainFrame.reset();
  m_pDocument.reset();
}

bool CDezUzerApp::InitInstance() {
  // OLE and the three-dimensional control drawing need nothing here: they always succeed.
  if (m_setup.showSplash) m_pSplash = std::make_unique<CSplashDlg>();
  DocumentSetup documentSetup;
  documentSetup.user = this;
  documentSetup.splash = m_pSplash.get();
  documentSetup.platformId = m_setup.platformId;
  documentSetup.clock = m_setup.clock;
  documentSetup.pause = &CSplashDlg::PauseWhileShown;
  ScanWatch* watch = m_pScanWatch.get();
  documentSetup.progressFactory = [watch]() -> std::unique_ptr<ScanProgress> {
    auto dialog = std::make_unique<CScanProgressDlg>(watch);
    dialog->Create();
    return dialog;
  };
  m_pDocument = std::make_unique<CDezUzerDoc>(std::move(documentSetup));
  m_pDocument->stopRequested = [watch] { return watch->Poll(); };
  m_pSplash.reset();

  m_pDocumentCommands = std::make_unique<CDocumentCommands>(*m_pDocument, m_setup.openHelp);
  m_pMainFrame = std::make_unique<CMainFrame>(*m_pDocument, *m_pRouter);
  CMainFrame* frame = m_pMainFrame.get();
  m_pRouter->SetChain([frame] { return frame->ActiveView(); }, m_pDocumentCommands.get(), frame, this);
  if (!frame->OnCreate() || !frame->OnCreateClient()) return false;
  ConnectScanWatch();
  frame->setWindowTitle(StringTable::Program().Text(IDR_MAINFRAME));
  frame->treeView()->OnInitialUpdate();
  m_pRouter->UpdateActions();
  WindowPlacement::Restore(*frame, frame->splitter(), frame->listView());
  frame->show();
  if (m_bCloseRequested) QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
  return true;
}

void CDezUzerApp::ConnectScanWatch() {
  CMainFrame* frame = m_pMainFrame.get();
  frame->SetScanWatch(m_pScanWatch.get(), m_setup.askStopScan);
  m_pDocumentCommands->SetScanWatch(m_pScanWatch.get(), [frame](bool stopped) { frame->ShowScanEnd(stopped); });
}

bool CDezUzerApp::HasCommandHandler(uint32_t id) const { return id == ID_APP_ABOUT || id == ID_APP_EXIT; }

void CDezUzerApp::OnCommand(uint32_t id) {
  if (id == ID_APP_ABOUT) {
    m_setup.showAbout(m_pMainFrame.get());
  } else if (id == ID_APP_EXIT && m_pMainFrame) {
    m_pMainFrame->close();
  }
}

void CDezUzerApp::MessageBox(const std::string& text, MessageIcon icon) {
  m_setup.showMessage(m_pMainFrame.get(), text, icon);
}

void CDezUzerApp::TitleChanged(const std::string& title) {
  if (m_pMainFrame) m_pMainFrame->SetDocumentTitle(QString::fromStdString(title));
}

void CDezUzerApp::CloseApplication() {
  // Without a frame the request is only remembered; InitInstance acts on it after showing the
  // window.
  if (!m_pMainFrame) {
    m_bCloseRequested = true;
    return;
  }
  QMetaObject::invokeMethod(m_pMainFrame.get(), &QWidget::close, Qt::QueuedConnection);
}
