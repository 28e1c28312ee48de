#pragma once

#include <cstdint>
#include <optional>

// What the router learns about a command before it shows it.
struct CommandState {
  bool enabled = false;
  std::optional<bool> checked;  // set by a handler that owns a check mark
};

// A link of the command chain: the active view, the document, the frame, the application.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when this target has a handler for the command.
  virtual bool HasCommandHandler(uint32_t id) const = 0;
  // Runs the handler; called only when HasCommandHandler(id) is true.
  virtual void OnCommand(uint32_t id) = 0;
  // Lets the handler describe its item (its check mark); enabling is the router's business.
  virtual void OnUpdateCommand(uint32_t /*id*/, CommandState& /*state*/) const {}
};
