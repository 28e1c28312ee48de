#include "ui/MainFrame.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QCloseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "platform/BlockDevices.h"
#include "platform/InstalledDriveTable.h"
#include "platform/MachineDrives.h"
#include "platform/TextEscape.h"
#include "ui/AcceleratorTable.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DirectoryTreeView.h"
#include "ui/DriveAccess.h"
#include "ui/DriveControls.h"
#include "ui/MachineDriveWatch.h"
#include "ui/ListPane.h"
#include "ui/MenuTemplate.h"
#include "ui/ResourceImages.h"
#include "ui/ScanWatch.h"
#include "ui/WindowPlacement.h"
#include "ui/StringTable.h"

namespace {
constexpr int kRecoverPopup = 1;  // the second pop-up of the menu bar
constexpr const char* kImageFilter =
    "Disk images (*.img *.ima *.image *.raw *.dd *.bin *.vfd *.flp *.dsk);;All files (*)";
constexpr int kSplitterRest = 10000;

const StringTable& Strings() { return StringTable::Program(); }
}  // namespace

CMainFrame::CMainFrame(CDezUzerDoc& document, CommandRouter& router) : m_document(document), m_router(router) {
  setWindowIcon(ResourceImages::Icon(IDI_PROGRAM));
  setAccessibleName(Strings().Text(IDS_APP_TITLE));
  // An image file dropped on the window becomes a drive.
  setAcceptDrops(true);
  m_focusConnection =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CMainFrame::~CMainFrame() {
  // The drive controls' actions belong to the toolbar and the menu, which go with the frame.
  m_pDriveControls.reset();
  m_pDriveAccess.reset();
  // The children go after this body, moving the focus as they do: nothing may reach the
  // frame's own handlers then.
  disconnect(m_focusConnection);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_pTreeView), static_cast<QAbstractItemView*>(m_pListView)}) {
    if (view == nullptr) continue;
    view->removeEventFilter(this);
    view->viewport()->removeEventFilter(this);
  }
}

// The order matters: the toolbar step adds drive items to the menu made first, and the accelerator
// step looks for menu actions that are already bound. The naming step needs the toolbar.
bool CMainFrame::OnCreate() {
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BindAccelerators();
  NameOverflowControls();
  return m_pToolBar != nullptr && m_pRecoverMenu != nullptr && m_pMessagePane != nullptr;
}

void CMainFrame::BuildMenus() {
  int popupIndex = 0;
  const MenuTemplate mainMenu = MenuTemplate::MainMenu();
  for (const PopupTemplate& popup : mainMenu.popups()) {
    QMenu* menu = menuBar()->addMenu(popup.text);
    menu->setAccessibleName(QString(popup.text).remove('&'));
    // Refreshes the actions' state just before the menu becomes visible.
    connect(menu, &QMenu::aboutToShow, &m_router, &CommandRouter::UpdateActions);
    for (const MenuItemTemplate& item : popup.items) {
      if (item.separator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(item.text);
      action->setStatusTip(Strings().Prompt(item.command));
      // Only an item that starts out checked in the template is made checkable here.
      if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      m_router.Bind(action, item.command);
    }
    // With fewer than two pop-ups the pointer stays null, and OnCreate reports failure.
    if (popupIndex++ == kRecoverPopup) m_pRecoverMenu = menu;
  }
}

// Runs from OnCreate and again on each show. Repeating it is harmless, since it just sets the same
// names. The lookups use Qt's internal object names and skip a control that is not found.
void CMainFrame::NameOverflowControls() {
  // The buttons and the menu that a narrow window shows for what no longer fits.
  menuBar()->setAccessibleName("Menu bar");
  if (auto* more = menuBar()->findChild<QToolButton*>("qt_menubar_ext_button")) {
    more->setAccessibleName("More menus");
    if (QMenu* menu = more->menu()) menu->setAccessibleName("More menus");
  }
  for (QMenu* menu : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    if (menu->accessibleName().isEmpty()) menu->setAccessibleName("More menus");
  }
  if (auto* more = m_pToolBar->findChild<QToolButton*>("qt_toolbar_ext_button")) more->setAccessibleName("More drives");
}

void CMainFrame::BuildToolBar() {
  m_pToolBar = new QToolBar(this);
  m_pToolBar->setObjectName("toolbar");
  m_pToolBar->setAccessibleName("Drives");
  m_pToolBar->setMovable(false);
  m_pToolBar->setFloatable(false);
  m_pToolBar->setIconSize(ResourceImages::ToolbarImage(0).size());
  m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_pToolBar->layout()->setSpacing(0);
  addToolBar(Qt::TopToolBarArea, m_pToolBar);

  const auto addButton = [this](uint32_t command, int image) {
    QAction* action = m_pToolBar->addAction(QIcon(ResourceImages::ToolbarImage(image)), Strings().Tooltip(command));
    action->setToolTip(Strings().Tooltip(command));
    action->setStatusTip(Strings().Prompt(command));
    m_router.Bind(action, command);
    if (QWidget* button = m_pToolBar->widgetForAction(action)) {
      button->setFixedSize(kButtonSize);
      button->setAccessibleName(Strings().Tooltip(command));
    }
  };
  addButton(ID_UNDELETE, 0);
  m_pDriveControls = std::make_unique<CDriveControls>(m_pToolBar, m_pRecoverMenu, m_router);
  m_pDriveAccess = std::make_unique<CDriveAccess>(m_document, this);
  m_pDriveControls->beforeCommand = [this](char letter) {
    // The controls are rebuilt after the command: this one is still being triggered.
    if (m_pDriveAccess->PrepareDrive(letter)) {
      QMetaObject::invokeMethod(this, [this] { m_pDriveControls->Rebuild(); }, Qt::QueuedConnection);
    }
  };
  m_pDriveControls->afterCommand = [this](char letter) {
    if (m_pDriveAccess->OfferUnmount(letter)) m_router.Route(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
  };
  m_pDriveControls->Rebuild();
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setAccessibleName("Status");
  m_pMessagePane = new QLabel(Strings().Text(IDS_IDLE_MESSAGE), bar);
  m_pMessagePane->setTextFormat(Qt::PlainText);
  m_pMessagePane->setAccessibleName("Message");
  bar->addWidget(m_pMessagePane, 1);
  for (uint32_t indicator : {IDS_INDICATOR_CAPS, IDS_INDICATOR_NUM, IDS_INDICATOR_SCRL}) {
    auto* pane = new QLabel(Strings().Text(indicator), bar);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // The minimum is the text's width plus 12 pixels: a text 26 pixels wide gets a pane of at
    // least 38.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
    pane->setAccessibleName(Strings().Text(indicator));
    // The lock key states are not known to the toolkit here; the panes stay grey.
    pane->setEnabled(false);
    bar->addPermanentWidget(pane);
  }
}

// Gives each command's keys to exactly one action. Qt treats the same shortcut on two actions of a
// window as ambiguous and triggers neither.
void CMainFrame::BindAccelerators() {
  const AcceleratorTable table = AcceleratorTable::MainAccelerators();
  for (uint32_t command : table.Commands()) {
    const std::vector<QAction*> bound = m_router.ActionsOf(command);
    // A menu item shows its key; a command without one gets an action of the frame.
    QAction* action = nullptr;
    for (QAction* candidate : bound) {
      // Menu actions have their menu as parent, toolbar actions the toolbar. If several menu items
      // share a command, the last one bound gets the keys.
      if (qobject_cast<QMenu*>(candidate->parent()) != nullptr) action = candidate;
    }
    if (action == nullptr) {
      action = new QAction(this);
      action->setStatusTip(Strings().Prompt(command));
      // A shortcut works only while its action belongs to a widget, so the new one is added to the
      // frame.
      addAction(action);
      m_router.Bind(action, command);
    }
    action->setShortcuts(table.KeysOf(command));
    action->setShortcutContext(Qt::WindowShortcut);
  }
}

bool CMainFrame::OnCreateClient() {
  m_pSplitter = new QSplitter(Qt::Horizontal, this);
  m_pSplitter->setAccessibleName("Panes");
  m_pSplitter->setChildrenCollapsible(false);
  m_pTreeView = new CDaoTreeView(m_document, m_pSplitter);
  m_pListView = new CDaoListView(m_document, m_pSplitter);
  m_pListView->SetTreeView(m_pTreeView);
  m_pSplitter->addWidget(m_pTreeView);
  m_pSplitter->addWidget(new ListPane(m_pListView, m_pSplitter));
  m_pSplitter->setStretchFactor(0, 0);
  m_pSplitter->setStretchFactor(1, 1);
  m_pSplitter->setSizes({kTreeWidth, kSplitterRest});
  setCentralWidget(m_pSplitter);
  // A click into a view makes it the active view, as focus does.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_pTreeView), static_cast<QAbstractItemView*>(m_pListView)}) {
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
  }
  m_pActiveView = m_pListView;
  m_pListView->setFocus(Qt::OtherFocusReason);
  m_router.UpdateActions();
  return true;
}

void CMainFrame::SetDocumentTitle(const QString& title) {
  // The document's title ends in a space ("Drive C "): one space before the dash.
  m_strTitle = title.trimmed();
  setWindowTitle(m_strTitle + " - " + Strings().Text(IDS_APP_TITLE));
}

// Compares pointers instead of casting, and gives null before the views exist.
CommandTarget* CMainFrame::ActiveView() const {
  if (m_pActiveView == m_pTreeView) return m_pTreeView;
  if (m_pActiveView == m_pListView) return m_pListView;
  return nullptr;
}

// Climbs from the focused widget to the view that contains it. Focus on a menu or toolbar, or none
// at all, leaves the active view unchanged, so commands still reach the pane last used.
void CMainFrame::OnFocusChanged(QWidget* now) {
  for (QWidget* widget = now; widget != nullptr; widget = widget->parentWidget()) {
    if (widget == m_pTreeView || widget == m_pListView) {
      Activate(widget);
      return;
    }
  }
}

void CMainFrame::Activate(QWidget* view) {
  if (m_pActiveView == view) return;
  m_pActiveView = view;
  m_router.UpdateActions();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
    if (auto* widget = qobject_cast<QWidget*>(watched)) OnFocusChanged(widget);
  }
  // The event is only observed; the view still receives it.
  return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::HasCommandHandler(uint32_t id) const {
  return id == ID_NEXT_PANE || id == ID_PREV_PANE || id == ID_FILE_OPEN;
}

void CMainFrame::OnCommand(uint32_t id) {
  if (id == ID_NEXT_PANE || id == ID_PREV_PANE) SwitchPane();
  if (id == ID_FILE_OPEN) OnOpenDiskImage();
}

void CMainFrame::OnOpenDiskImage() {
  const QString path = QFileDialog::getOpenFileName(this, "Open disk image", QDir::homePath(), kImageFilter);
  if (!path.isEmpty()) AddImageDrive(path);
}

bool CMainFrame::AddImageDrive(const QString& path) {
  std::vector<char> added;
  const DriveTableResult result = AddArgumentToTable(InstalledDriveTable(), path.toStdString(), added);
  if (!result.errors.empty() || added.empty()) {
    std::string text;
    for (const std::string& error : result.errors) text += EscapeForTerminal(error) + "\n";
    if (text.empty()) text = "No free drive letter is left for " + EscapeForTerminal(path.toStdString());
    m_document.ShowMessage(text, MessageIcon::kWarning);
    return false;
  }
  InstallDriveTable(result.table);
  m_pDriveControls->Rebuild();
  // The image's first volume is selected: scanned as if its button had been pressed.
  m_router.Route(ID_DRIVE_A + static_cast<uint32_t>(added.front() - 'A'));
  return true;
}

void CMainFrame::WatchMachineDrives() {
  m_pDriveWatch = std::make_unique<CMachineDriveWatch>(this);
  connect(m_pDriveWatch.get(), &CMachineDriveWatch::DisksChanged, this, [this] { OnMachineDisksChanged(); });
  m_pDriveWatch->Start();
}

void CMainFrame::OnMachineDisksChanged() {
  std::vector<char> removed;
  const DriveTableResult result = RefreshMachineDrives(InstalledDriveTable(), ListMachineDisks(), removed);
  InstallDriveTable(result.table);
  m_pDriveControls->Rebuild();
  const bool scannedGone = m_document.noScannerYet == 0 &&
                           std::find(removed.begin(), removed.end(), m_document.driveLetter) != removed.end();
  if (scannedGone) {
    // The records stay on view; a recovery finds the medium changed and refuses.
    const QString text = QString("Drive %1: was removed.").arg(QChar::fromLatin1(m_document.driveLetter));
    m_document.SetTitle(text.toStdString());
    if (m_pMessagePane != nullptr) m_pMessagePane->setText(text);
  }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) AddImageDrive(url.toLocalFile());
  }
  event->acceptProposedAction();
}

void CMainFrame::SwitchPane() {
  // Two panes: the next one and the previous one are the same.
  QWidget* next = m_pActiveView == m_pTreeView ? static_cast<QWidget*>(m_pListView) : m_pTreeView;
  if (next == nullptr) return;
  next->setFocus(Qt::ShortcutFocusReason);
  // Needed when the focus does not move at once, as in an inactive window. If the focus change has
  // already activated the pane, this does nothing.
  Activate(next);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The menu bar makes its overflow menu only once it is laid out.
  NameOverflowControls();
}

bool CMainFrame::event(QEvent* event) {
  // Prompts go to the message pane; without one it shows the idle prompt.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    const QString idle = m_strIdleMessage.isEmpty() ? Strings().Text(IDS_IDLE_MESSAGE) : m_strIdleMessage;
    if (m_pMessagePane != nullptr) m_pMessagePane->setText(tip.isEmpty() ? idle : tip);
    return true;
  }
  return QMainWindow::event(event);
}

void CMainFrame::ShowStatusMessage(const QString& text) {
  m_strIdleMessage = text;
  if (m_pMessagePane != nullptr) m_pMessagePane->setText(text.isEmpty() ? Strings().Text(IDS_IDLE_MESSAGE) : text);
}

void CMainFrame::SetScanWatch(ScanWatch* watch, std::function<bool()> askStop) {
  m_pScanWatch = watch;
  m_askStopScan = std::move(askStop);
  if (!m_askStopScan) {
    m_askStopScan = [this] {
      return QMessageBox::question(this, Strings().Text(IDS_APP_TITLE),
                                   "A scan is running. Stop it and close " + Strings().Text(IDS_APP_TITLE) + "?",
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
  }
}

void CMainFrame::ShowScanEnd(bool stopped) {
  if (stopped) {
    setWindowTitle(m_strTitle + ": scan cancelled - " + Strings().Text(IDS_APP_TITLE));
    ShowStatusMessage("Scan cancelled: the tree and the list show what was found until then.");
  } else {
    ShowStatusMessage({});
  }
  // The progress dialog had the activation; the window takes it back for the keyboard.
  activateWindow();
  if (m_bCloseAfterScan) {
    m_bCloseAfterScan = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_pScanWatch != nullptr && m_pScanWatch->scanning()) {
    // The scan holds the thread below this call: it is asked to stop, and the window
    // closes as soon as it has.
    event->ignore();
    if (m_bCloseAfterScan || (m_askStopScan && m_askStopScan())) {
      m_bCloseAfterScan = true;
      m_pScanWatch->RequestStop();
    }
    return;
  }
  WindowPlacement::Save(*this, m_pSplitter);
  QMainWindow::closeEvent(event);
}

const QString& CMainFrame::driveLetters() const {
  static const QString kNone;
  return m_pDriveControls ? m_pDriveControls->letters() : kNone;
}
