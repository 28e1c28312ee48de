#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>

#include "ui/WindowSettings.h"

namespace {
constexpr int kFirstHeight = 520;
// Room for the window manager's frame, and beside the columns for the frame of the list,
// its scroll bar and the splitter's handle.
constexpr int kFrameRoom = 48;
constexpr int kListRoom = 40;

QSize FirstSize(const QMainWindow& window, const QSplitter* splitter, const QTreeWidget* list) {
  int width = kListRoom;
  if (splitter != nullptr && !splitter->sizes().isEmpty()) width += splitter->sizes().front();
  if (list != nullptr) {
    for (int column = 0; column < list->columnCount(); ++column) width += list->columnWidth(column);
  }
  return QSize(std::max(width, window.minimumSizeHint().width()), kFirstHeight);
}
}  // namespace

void WindowPlacement::Restore(QMainWindow& window, QSplitter* splitter, const QTreeWidget* list) {
  const QByteArray geometry = WindowSettings::WindowGeometry();
  if (!geometry.isEmpty() && window.restoreGeometry(geometry)) {
    if (splitter != nullptr) splitter->restoreState(WindowSettings::SplitterState());
    return;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  QSize size = FirstSize(window, splitter, list);
  if (screen != nullptr) {
    const QRect available = screen->availableGeometry();
    size = size.boundedTo(available.size() - QSize(kFrameRoom, kFrameRoom));
    window.resize(size);
    window.move(available.center() - window.rect().center());
  } else {
    window.resize(size);
  }
}

void WindowPlacement::Save(const QMainWindow& window, const QSplitter* splitter) {
  WindowSettings::SetWindowGeometry(window.saveGeometry());
  if (splitter != nullptr) WindowSettings::SetSplitterState(splitter->saveState());
}
