/*
 * Reads one dialog from JSON into sizes, controls and font data. Load turns the built-in resource
 * back into bytes so that it takes the same path through FromJson as any other JSON. Absent or
 * mistyped fields fall back to defaults, and Font later works from the stored values alone.
 */
#include "ui/DialogTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "ui/ResourceFile.h"

std::optional<DialogTemplate> DialogTemplate::Load(uint32_t id) {
  return FromJson(QJsonDocument(ResourceFile::ReadJson(":/dialogs.json")).toJson(), id);
}

std::optional<DialogTemplate> DialogTemplate::FromJson(const QByteArray& json, uint32_t id) {
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  const QJsonValue dialogValue = root.value("dialogs").toObject().value(QString::number(id));
  // JSON that does not parse gives an empty root object, so it ends here as well.
  if (!dialogValue.isObject()) return std::nullopt;
  const QJsonObject dialog = dialogValue.toObject();
  DialogTemplate result;
  result.m_units = QSize(dialog.value("width").toInt(), dialog.value("height").toInt());
  result.m_caption = dialog.value("caption").toBool(false);
  result.m_border = dialog.value("border").toBool(false);
  result.m_fontName = dialog.value("font").toString();
  result.m_pointSize = dialog.value("pointSize").toInt(8);
  // Dialogs name their font by a key into a shared table; an unknown key leaves the family empty
  // and one pixel per point.
  const QJsonObject font = root.value("fonts").toObject().value(result.m_fontName).toObject();
  result.m_family = font.value("family").toString();
  result.m_pixelsPerPoint = font.value("pixelSizePerPoint").toDouble(1.0);
  result.m_bold = font.value("bold").toBool(false);
  result.m_fixedPixelSize = font.value("pixelSize").toInt(0);
  for (const QJsonValue& value : dialog.value("controls").toArray()) {
    const QJsonObject control = value.toObject();
    ControlTemplate item;
    item.id = control.value("id").toInt(-1);
    item.type = control.value("type").toString();
    item.text = control.value("text").toString();
    item.resource = static_cast<uint32_t>(control.value("resource").toInteger(0));
    item.units = QRect(control.value("x").toInt(), control.value("y").toInt(), control.value("width").toInt(),
                       control.value("height").toInt());
    item.isDefault = control.value("default").toBool(false);
    item.multiline = control.value("multiline").toBool(false);
    result.m_controls.push_back(item);
  }
  return result;
}

QFont DialogTemplate::Font() const {
  QFont font(m_family);
  // A fixed pixel size wins over the point size. Otherwise 8 points at 1.35 pixels each give 10.8,
  // rounded to 11.
  const int pixels = m_fixedPixelSize > 0 ? m_fixedPixelSize : static_cast<int>(std::lround(m_pointSize * m_pixelsPerPoint));
  // QFont rejects pixel sizes of zero or less, hence the minimum of 1.
  font.setPixelSize(std::max(1, pixels));
  font.setBold(m_bold);
  return font;
}
