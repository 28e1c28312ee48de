#pragma once

#include <QElapsedTimer>
#include <QObject>

// Keeps the window alive while a scan holds the thread: the scan asks it before each
// directory whether to stop, and at most every 50 ms it lets the window's events through,
// so that the progress dialog repaints and its Cancel button, Escape, or a request to
// close the main window reach it. Input reaches no other window meanwhile: the progress
// dialog is modal, and without one only paint and window events go through.
class ScanWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kEventIntervalMs = 50;

  // Around one scan.
  void Begin();
  void End();
  bool scanning() const { return m_bScanning; }
  // True once stopping was asked for in this scan.
  bool stopRequested() const { return m_bStop; }
  // The scan's question: lets events through when it is time to, then answers.
  bool Poll();
  // Asks the running scan to stop at its next directory.
  void RequestStop();
  // How often events go through (tests set 0: at every question).
  void SetEventInterval(int milliseconds) { m_nIntervalMs = milliseconds; }
  // A progress dialog is up (it takes the input) or gone.
  void SetDialogShown(bool shown) { m_bDialogShown = shown; }

 signals:
  void stopRequestedChanged();

 private:
  QElapsedTimer m_sinceEvents;
  bool m_bScanning = false;
  bool m_bStop = false;
  bool m_bDialogShown = false;
  int m_nIntervalMs = kEventIntervalMs;
};
