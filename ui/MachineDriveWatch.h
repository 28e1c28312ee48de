#pragma once

#include <QObject>
#include <QTimer>

#include <string>

// Tells when the machine's disks changed: a device plugged in or attached (losetup), one
// taken away or detached, a medium changed in size. It looks at the kernel's list of
// block devices in sysfs once a second, which takes a few small reads and no process,
// so that a change shows within two seconds; between looks it does nothing.
class CMachineDriveWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIntervalMs = 1000;

  explicit CMachineDriveWatch(QObject* parent = nullptr);
  void Start();
  // What the disks look like now, to compare with the next look.
  static std::string Snapshot();

 signals:
  void DisksChanged();

 private:
  void Look();

  QTimer m_timer;
  std::string m_lastSnapshot;
};
