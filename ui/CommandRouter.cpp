/*
 * Passes a command id along an ordered chain of targets and keeps the bound actions in step with
 * what the chain can handle. Route and Query walk the same chain, so an action is enabled by the
 * very target that would run it. The targets are held as plain pointers and must outlive their use
 * here.
 */
#include "ui/CommandRouter.h"

#include <QAction>

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {}

void CommandRouter::SetChain(ActiveView activeView, CommandTarget* document, CommandTarget* frame,
                             CommandTarget* application) {
  m_activeView = std::move(activeView);
  m_fixedTargets = {document, frame, application};
}

std::vector<CommandTarget*> CommandRouter::Chain() const {
  std::vector<CommandTarget*> chain;
  // Asked on each call, so a change of active view counts at once. The result may be null, which
  // Route and Query step over.
  if (m_activeView) chain.push_back(m_activeView());
  chain.insert(chain.end(), m_fixedTargets.begin(), m_fixedTargets.end());
  return chain;
}

bool CommandRouter::Route(uint32_t id) {
  for (CommandTarget* target : Chain()) {
    if (target != nullptr && target->HasCommandHandler(id)) {
      target->OnCommand(id);
      // The handler may have changed what other commands can do or show.
      UpdateActions();
      return true;
    }
  }
  return false;
}

CommandState CommandRouter::Query(uint32_t id) const {
  CommandState state;
  for (const CommandTarget* target : Chain()) {
    if (target != nullptr && target->HasCommandHandler(id)) {
      state.enabled = true;
      target->OnUpdateCommand(id, state);
      break;
    }
  }
  return state;
}

void CommandRouter::Bind(QAction* action, uint32_t id) {
  m_actions.emplace_back(action, id);
  connect(action, &QAction::triggered, this, [this, id] { Route(id); });
}

std::vector<QAction*> CommandRouter::ActionsOf(uint32_t id) const {
  std::vector<QAction*> actions;
  for (const auto& [action, command] : m_actions) {
    // The guarded pointer turns null when its action is destroyed, so stale bindings are passed
    // over.
    if (command == id && action) actions.push_back(action);
  }
  return actions;
}

void CommandRouter::UpdateActions() {
  for (const auto& [action, id] : m_actions) {
    if (!action) continue;
    const CommandState state = Query(id);
    action->setEnabled(state.enabled);
    if (state.checked.has_value()) {
      // An action that is not checkable ignores setChecked. Setting the mark does not emit
      // triggered, so no command is routed from here.
      action->setCheckable(true);
      action->setChecked(*state.checked);
    }
  }
}
