#pragma once

#include <QObject>
#include <QTimer>

#include <string>

// Tells when the machine's disks changed: a device plugged in or attached (losetup), one
// taken away or detached, a medium changed in size. Where UDisks2 runs, its object
// manager's InterfacesAdded and InterfacesRemoved signals say when to look, with a slow
// look now and then in case a change passes it by; elsewhere the kernel's list of block
// devices in sysfs is looked at twice a second, a few small reads and no process, so that
// a change shows well within two seconds. Between looks it does nothing.
class CMachineDriveWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIntervalMs = 500;
  static constexpr int kUDisksIntervalMs = 5000;

  explicit CMachineDriveWatch(QObject* parent = nullptr);
  void Start();
  // True when UDisks2's signals drive the looks.
  bool followsUDisks() const { return m_bFollowsUDisks; }
  // What the disks look like now, to compare with the next look.
  static std::string Snapshot();

 signals:
  void DisksChanged();

 private slots:
  void OnUDisksChanged();

 private:
  void Look();
  bool FollowUDisks();

  QTimer m_timer;
  std::string m_lastSnapshot;
  bool m_bFollowsUDisks = false;
};
