#include "ui/DriveControls.h"

#include <QAction>
#include <QStringList>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include "platform/DriveDescription.h"
#include "platform/DriveInfo.h"
#include "platform/InstalledDriveTable.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/ResourceImages.h"
#include "ui/StringTable.h"

namespace {
constexpr const char* kScanDriveItem = "Scan drive x:";
constexpr QSize kButtonSize{47, 22};

const StringTable& Strings() { return StringTable::Program(); }

uint32_t DriveCommand(QChar letter) { return ID_DRIVE_A + static_cast<uint32_t>(letter.unicode() - u'A'); }

QString Description(QChar letter) {
  return QString::fromStdString(DescribeDrive(InstalledDriveTable().Slot(static_cast<char>(letter.unicode()))));
}

// "Explore deleted files in Drive C: (SanDisk, 7.8 GB, ...)"
QString Prompt(QChar letter, const QString& description) {
  const QString prompt = Strings().Prompt(DriveCommand(letter));
  return description.isEmpty() ? prompt : prompt + " (" + description + ")";
}

QString Tooltip(QChar letter, const QString& description) {
  const QString tooltip = Strings().Tooltip(DriveCommand(letter));
  return description.isEmpty() ? tooltip : tooltip + "\n" + description;
}
}  // namespace

CDriveControls::CDriveControls(QToolBar* toolBar, QMenu* recoverMenu, CommandRouter& router)
    : m_pToolBar(toolBar), m_pRecoverMenu(recoverMenu), m_router(router) {}

int CDriveControls::FindDrives() {
  m_strDriveLetters.clear();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char rootPath[4] = {letter, ':', '\\', '\0'};
    const unsigned type = GetDriveTypeA(rootPath);
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) m_strDriveLetters.append(QChar::fromLatin1(letter));
  }
  return static_cast<int>(m_strDriveLetters.size());
}

void CDriveControls::Clear() {
  for (QAction* action : m_actions) delete action;
  m_actions.clear();
}

void CDriveControls::AddGap(int width) {
  auto* gap = new QWidget(m_pToolBar);
  gap->setFixedSize(width, kButtonSize.height());
  gap->setFocusPolicy(Qt::NoFocus);
  m_actions.push_back(m_pToolBar->addWidget(gap));
}

void CDriveControls::BindDrive(QAction* action, QChar letter) {
  const char drive = static_cast<char>(letter.unicode());
  // Slots run in the order they were connected: before the router's, then after it.
  QObject::connect(action, &QAction::triggered, action, [this, drive] {
    if (beforeCommand) beforeCommand(drive);
  });
  m_router.Bind(action, DriveCommand(letter));
  QObject::connect(action, &QAction::triggered, action, [this, drive] {
    if (afterCommand) afterCommand(drive);
  });
}

void CDriveControls::Rebuild() {
  Clear();
  const int driveCount = FindDrives();
  // Each description once: it reads the volume's label and the mount table.
  QStringList descriptions;
  for (const QChar letter : m_strDriveLetters) descriptions.append(Description(letter));
  for (int k = 0; k < driveCount && m_pToolBar != nullptr; ++k) {
    const QChar letter = m_strDriveLetters[k];
    AddGap(k == 0 ? kFirstGap : kDriveGap);
    const uint32_t command = DriveCommand(letter);
    QAction* action =
        m_pToolBar->addAction(QIcon(ResourceImages::ToolbarImage(letter.unicode() - u'A' + 1)), Strings().Tooltip(command));
    action->setToolTip(Tooltip(letter, descriptions[k]));
    action->setStatusTip(Prompt(letter, descriptions[k]));
    BindDrive(action, letter);
    if (QWidget* button = m_pToolBar->widgetForAction(action)) {
      button->setFixedSize(kButtonSize);
      button->setAccessibleName(Strings().Tooltip(command));
      button->setAccessibleDescription(descriptions[k]);
    }
    m_actions.push_back(action);
  }
  // The "&Recover" menu's scan items, in the same order, without a separator.
  if (m_pRecoverMenu == nullptr) return;
  for (int k = 0; k < driveCount; ++k) {
    const QChar letter = m_strDriveLetters[k];
    QAction* action = m_pRecoverMenu->addAction(QString(kScanDriveItem).replace('x', letter));
    action->setStatusTip(Prompt(letter, descriptions[k]));
    action->setToolTip(Tooltip(letter, descriptions[k]));
    BindDrive(action, letter);
    m_actions.push_back(action);
  }
  m_router.UpdateActions();
}
