#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units to pixels, from a dialog's font as the old toolkit measured it: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height.
class DialogUnits {
 public:
  // Base units given directly: average character width and character height in pixels.
  DialogUnits(int baseWidth, int baseHeight) : m_baseWidth(baseWidth), m_baseHeight(baseHeight) {}
  // Base units measured from a font.
  static DialogUnits FromFont(const QFont& font);

  int baseWidth() const { return m_baseWidth; }
  int baseHeight() const { return m_baseHeight; }
  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
  QRect ToPixels(const QRect& units) const;
  QSize ToPixels(const QSize& units) const;

 private:
  int m_baseWidth;
  int m_baseHeight;
};
