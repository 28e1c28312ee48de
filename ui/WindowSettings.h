#pragma once

#include <QByteArray>
#include <QString>

// What the window keeps from one run to the next, in the user's configuration directory
// (XDG_CONFIG_HOME, else ~/.config: "salvexa-vantro/salvexa-vantro.conf"): the last
// destination, the "Keep folders" choice, the main window's size, place and splitter.
// Nothing of a scanned volume is kept.
class WindowSettings {
 public:
  static QString LastDestination();
  static void SetLastDestination(const QString& path);
  static bool KeepFolders();
  static void SetKeepFolders(bool keep);
  static QByteArray WindowGeometry();
  static void SetWindowGeometry(const QByteArray& geometry);
  static QByteArray SplitterState();
  static void SetSplitterState(const QByteArray& state);
};
