#pragma once

class QMainWindow;
class QSplitter;
class QTreeWidget;

// The main window's size, place and splitter across runs. The first run opens at a size
// that shows the tree and every column of the list, as far as the screen has room.
class WindowPlacement {
 public:
  static void Restore(QMainWindow& window, QSplitter* splitter, const QTreeWidget* list);
  static void Save(const QMainWindow& window, const QSplitter* splitter);
};
