#pragma once

#include <QKeySequence>
#include <QList>

#include <cstdint>
#include <vector>

// An accelerator table resource: keys and the commands they send.
struct Accelerator {
  QKeySequence key;
  uint32_t command = 0;
};

class AcceleratorTable {
 public:
  // Accelerator table 128 of the program's resources.
  static AcceleratorTable MainAccelerators();
  static AcceleratorTable FromJson(const QByteArray& json, const QString& key);

  const std::vector<Accelerator>& entries() const { return m_entries; }
  // Every key that sends the command.
  QList<QKeySequence> KeysOf(uint32_t command) const;
  // The commands, each once, in table order.
  std::vector<uint32_t> Commands() const;

 private:
  std::vector<Accelerator> m_entries;
};
