#include "ui/MainFrame.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include "platform/DriveInfo.h"
#include "ui/AcceleratorTable.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DirectoryTreeView.h"
#include "ui/ListPane.h"
#include "ui/MenuTemplate.h"
#include "ui/ResourceImages.h"
#include "ui/StringTable.h"

namespace {
constexpr const char* kScanDriveItem = "Scan drive x:";
constexpr int kRecoverPopup = 1;  // the second pop-up of the menu bar
constexpr int kSplitterRest = 10000;

const StringTable& Strings() { return StringTable::Program(); }

uint32_t DriveCommand(QChar letter) { return ID_DRIVE_A + static_cast<uint32_t>(letter.unicode() - u'A'); }
}  // namespace

CMainFrame::CMainFrame(CDezUzerDoc& document, CommandRouter& router) : m_document(document), m_router(router) {
  setWindowIcon(ResourceImages::Icon(IDI_PROGRAM));
  setAccessibleName(Strings().Text(IDS_APP_TITLE));
  m_focusConnection =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CMainFrame::~CMainFrame() {
  // The children go after this body, moving the focus as they do: nothing may reach the
  // frame's own handlers then.
  disconnect(m_focusConnection);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_pTreeView), static_cast<QAbstractItemView*>(m_pListView)}) {
    if (view == nullptr) continue;
    view->removeEventFilter(this);
    view->viewport()->removeEventFilter(this);
  }
}

bool CMainFrame::OnCreate() {
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BindAccelerators();
  NameOverflowControls();
  return m_pToolBar != nullptr && m_pRecoverMenu != nullptr && m_pMessagePane != nullptr;
}

int CMainFrame::FindDrives() {
  m_strDriveLetters.clear();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char rootPath[4] = {letter, ':', '\\', '\0'};
    const unsigned type = GetDriveTypeA(rootPath);
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) m_strDriveLetters.append(QChar::fromLatin1(letter));
  }
  return static_cast<int>(m_strDriveLetters.size());
}

void CMainFrame::BuildMenus() {
  int popupIndex = 0;
  const MenuTemplate mainMenu = MenuTemplate::MainMenu();
  for (const PopupTemplate& popup : mainMenu.popups()) {
    QMenu* menu = menuBar()->addMenu(popup.text);
    menu->setAccessibleName(QString(popup.text).remove('&'));
    connect(menu, &QMenu::aboutToShow, &m_router, &CommandRouter::UpdateActions);
    for (const MenuItemTemplate& item : popup.items) {
      if (item.separator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(item.text);
      action->setStatusTip(Strings().Prompt(item.command));
      if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      m_router.Bind(action, item.command);
    }
    if (popupIndex++ == kRecoverPopup) m_pRecoverMenu = menu;
  }
}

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

void CMainFrame::AddToolBarGap(int width) {
  auto* gap = new QWidget(m_pToolBar);
  gap->setFixedSize(width, kButtonSize.height());
  gap->setFocusPolicy(Qt::NoFocus);
  m_pToolBar->addWidget(gap);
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
  const int driveCount = FindDrives();
  for (int k = 0; k < driveCount; ++k) {
    const QChar letter = m_strDriveLetters[k];
    AddToolBarGap(k == 0 ? kFirstGap : kDriveGap);
    addButton(DriveCommand(letter), letter.unicode() - u'A' + 1);
  }
  // The "&Recover" menu's scan items, in the same order, without a separator.
  if (m_pRecoverMenu == nullptr) return;
  for (const QChar letter : m_strDriveLetters) {
    QAction* action = m_pRecoverMenu->addAction(QString(kScanDriveItem).replace('x', letter));
    action->setStatusTip(Strings().Prompt(DriveCommand(letter)));
    m_router.Bind(action, DriveCommand(letter));
  }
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
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
    pane->setAccessibleName(Strings().Text(indicator));
    // The lock key states are not known to the toolkit here; the panes stay grey.
    pane->setEnabled(false);
    bar->addPermanentWidget(pane);
  }
}

void CMainFrame::BindAccelerators() {
  const AcceleratorTable table = AcceleratorTable::MainAccelerators();
  for (uint32_t command : table.Commands()) {
    const std::vector<QAction*> bound = m_router.ActionsOf(command);
    // A menu item shows its key; a command without one gets an action of the frame.
    QAction* action = nullptr;
    for (QAction* candidate : bound) {
      if (qobject_cast<QMenu*>(candidate->parent()) != nullptr) action = candidate;
    }
    if (action == nullptr) {
      action = new QAction(this);
      action->setStatusTip(Strings().Prompt(command));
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
  setWindowTitle(title + " - " + Strings().Text(IDS_APP_TITLE));
}

CommandTarget* CMainFrame::ActiveView() const {
  if (m_pActiveView == m_pTreeView) return m_pTreeView;
  if (m_pActiveView == m_pListView) return m_pListView;
  return nullptr;
}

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
  return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::HasCommandHandler(uint32_t id) const { return id == ID_NEXT_PANE || id == ID_PREV_PANE; }

void CMainFrame::OnCommand(uint32_t id) {
  if (id == ID_NEXT_PANE || id == ID_PREV_PANE) SwitchPane();
}

void CMainFrame::SwitchPane() {
  // Two panes: the next one and the previous one are the same.
  QWidget* next = m_pActiveView == m_pTreeView ? static_cast<QWidget*>(m_pListView) : m_pTreeView;
  if (next == nullptr) return;
  next->setFocus(Qt::ShortcutFocusReason);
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
    if (m_pMessagePane != nullptr) m_pMessagePane->setText(tip.isEmpty() ? Strings().Text(IDS_IDLE_MESSAGE) : tip);
    return true;
  }
  return QMainWindow::event(event);
}
