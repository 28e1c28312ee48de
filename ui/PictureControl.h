#pragma once

#include <QPixmap>
#include <QWidget>

// A static picture of a dialog (an icon or a bitmap) at its real size. It draws the same
// whether or not its dialog is enabled: the splash window is disabled, its picture is not
// greyed.
class CPictureControl : public QWidget {
  Q_OBJECT

 public:
  explicit CPictureControl(const QPixmap& picture, QWidget* parent = nullptr);

  const QPixmap& picture() const { return m_picture; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_picture;
};
