#include "ui/MachineDriveWatch.h"

#include "platform/BlockDevices.h"

CMachineDriveWatch::CMachineDriveWatch(QObject* parent) : QObject(parent) {
  m_timer.setInterval(kIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
}

void CMachineDriveWatch::Start() {
  m_lastSnapshot = Snapshot();
  m_timer.start();
}

std::string CMachineDriveWatch::Snapshot() {
  std::string snapshot;
  for (const BlockDevice& disk : ListMachineDisks()) {
    snapshot += disk.name + ":" + std::to_string(disk.size) + ":" + disk.backingFile + ":" +
                std::to_string(disk.partitions.size()) + ":" + disk.path + "\n";
  }
  return snapshot;
}

void CMachineDriveWatch::Look() {
  std::string now = Snapshot();
  if (now == m_lastSnapshot) return;
  m_lastSnapshot = std::move(now);
  emit DisksChanged();
}
