/*
 * Paints a fixed pixmap and stays out of focus and mouse handling.
 */
#include "ui/PictureControl.h"

#include <QPainter>

CPictureControl::CPictureControl(const QPixmap& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// In logical pixels, so high-density pictures are not laid out too large.
QSize CPictureControl::sizeHint() const { return m_picture.deviceIndependentSize().toSize(); }

void CPictureControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_picture);
}
