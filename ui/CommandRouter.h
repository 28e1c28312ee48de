#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "ui/CommandTarget.h"

class QAction;

// Offers each command to the active view, then the document, the frame and the
// application; the first with a handler takes it. Menu items and buttons bound to a
// command are disabled while no link of the chain has a handler for it.
class CommandRouter : public QObject {
  Q_OBJECT

 public:
  using ActiveView = std::function<CommandTarget*()>;

  explicit CommandRouter(QObject* parent = nullptr);

  void SetChain(ActiveView activeView, CommandTarget* document, CommandTarget* frame, CommandTarget* application);
  // Runs the handler of the first link that has one; false when none has.
  bool Route(uint32_t id);
  // Enabled when some link has a handler; the handler's check mark, if it keeps one.
  CommandState Query(uint32_t id) const;
  // Triggering the action routes id; UpdateActions enables and checks it.
  void Bind(QAction* action, uint32_t id);
  // Every action bound to id.
  std::vector<QAction*> ActionsOf(uint32_t id) const;
  // Brings every bound action up to date (the old toolkit did this when idle).
  void UpdateActions();

 private:
  std::vector<CommandTarget*> Chain() const;

  ActiveView m_activeView;
  std::vector<CommandTarget*> m_fixedTargets;
  std::vector<std::pair<QPointer<QAction>, uint32_t>> m_actions;
};
