/*
 * Shows the splash template centred on the primary screen and keeps it painted while the caller
 * blocks. Show paints the window at once, PauseWhileShown is then called repeatedly during the
 * wait, and Close only hides the window.
 */
#include "ui/SplashDialog.h"

#include <QApplication>
#include <QScreen>

#include <chrono>
#include <thread>

#include "ui/CommandIds.h"

namespace {
constexpr auto kPauseStep = std::chrono::milliseconds(20);
}

CSplashDlg::CSplashDlg() : CTemplateDialog(IDD_SPLASH, nullptr) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setEnabled(false);
  setAccessibleName("Salvexa Vantro");
}

void CSplashDlg::Show() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  raise();
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSplashDlg::Close() { hide(); }

void CSplashDlg::PauseWhileShown() {
  // Paint and expose events only: no command may run before the window exists.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The sleep keeps the caller's wait loop from spinning; one call takes at least 20 ms.
  std::this_thread::sleep_for(kPauseStep);
}
