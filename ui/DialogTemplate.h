#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A dialog resource kept as data: size and control rectangles in dialog units, the font
// they are measured with.
struct ControlTemplate {
  int id = -1;
  QString type;  // "text", "button", "edit", "progress", "icon", "bitmap"
  QString text;
  uint32_t resource = 0;  // icon or bitmap id
  QRect units;            // position and size in dialog units
  bool isDefault = false;
  bool multiline = false;
};

class DialogTemplate {
 public:
  // A dialog of the program's resources; nullopt when there is none of that id.
  static std::optional<DialogTemplate> Load(uint32_t id);
  static std::optional<DialogTemplate> FromJson(const QByteArray& json, uint32_t id);

  QSize units() const { return m_units; }
  bool hasCaption() const { return m_caption; }
  // A modal frame drawn around a dialog without caption.
  bool hasBorder() const { return m_border; }
  const QString& fontName() const { return m_fontName; }
  int pointSize() const { return m_pointSize; }
  // The stand-in for the template's font on this system.
  QFont Font() const;
  const std::vector<ControlTemplate>& controls() const { return m_controls; }

 private:
  QSize m_units;
  bool m_caption = false;
  bool m_border = false;
  QString m_fontName;
  int m_pointSize = 8;
  QString m_family;
  double m_pixelsPerPoint = 1.0;
  int m_fixedPixelSize = 0;  // a raster font of one size: the point size does not matter
  bool m_bold = false;
  std::vector<ControlTemplate> m_controls;
};
