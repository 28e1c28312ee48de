/*
 * Counts paint events in a filter on the watched object, its parent, and lets them through.
 */
#include "tests/ui/support/PaintCounter.h"

#include <QEvent>

PaintCounter::PaintCounter(QObject* watched) : QObject(watched) { watched->installEventFilter(this); }

bool PaintCounter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) ++m_count;
  return QObject::eventFilter(watched, event);
}
