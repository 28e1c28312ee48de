#include "ui/ScanWatch.h"

#include <QCoreApplication>

void ScanWatch::Begin() {
  m_bScanning = true;
  m_bStop = false;
  m_sinceEvents.start();
}

void ScanWatch::End() { m_bScanning = false; }

bool ScanWatch::Poll() {
  if (!m_bStop && m_sinceEvents.elapsed() >= m_nIntervalMs) {
    m_sinceEvents.restart();
    QCoreApplication::processEvents(m_bDialogShown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
  return m_bStop;
}

void ScanWatch::RequestStop() {
  if (!m_bScanning || m_bStop) return;
  m_bStop = true;
  emit stopRequestedChanged();
}
