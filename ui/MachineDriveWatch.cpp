#include "ui/MachineDriveWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "platform/BlockDevices.h"

namespace {
constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2";
constexpr const char* kManagerInterface = "org.freedesktop.DBus.ObjectManager";
}  // namespace

CMachineDriveWatch::CMachineDriveWatch(QObject* parent) : QObject(parent) {
  connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
}

bool CMachineDriveWatch::FollowUDisks() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(kService)) return false;
  const bool added =
      bus.connect(kService, kManagerPath, kManagerInterface, "InterfacesAdded", this, SLOT(OnUDisksChanged()));
  const bool removed =
      bus.connect(kService, kManagerPath, kManagerInterface, "InterfacesRemoved", this, SLOT(OnUDisksChanged()));
  return added && removed;
}

void CMachineDriveWatch::Start() {
  m_lastSnapshot = Snapshot();
  m_bFollowsUDisks = FollowUDisks();
  m_timer.setInterval(m_bFollowsUDisks ? kUDisksIntervalMs : kIntervalMs);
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

void CMachineDriveWatch::OnUDisksChanged() { Look(); }

void CMachineDriveWatch::Look() {
  std::string now = Snapshot();
  if (now == m_lastSnapshot) return;
  m_lastSnapshot = std::move(now);
  emit DisksChanged();
}
