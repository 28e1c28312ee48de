/*
 * Reads pop-up menus and their items from JSON into plain structures, keeping the order of the
 * arrays.
 */
#include "ui/MenuTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ui/ResourceFile.h"

MenuTemplate MenuTemplate::MainMenu() {
  // The parsed resource is turned back into text so that both entry points share one parser.
  return FromJson(QJsonDocument(ResourceFile::ReadJson(":/menus.json")).toJson(), "menu128");
}

MenuTemplate MenuTemplate::FromJson(const QByteArray& json, const QString& key) {
  MenuTemplate menu;
  // Invalid JSON, an unknown key or a value that is not an array all end in an empty menu, not an
  // error.
  const QJsonArray popups = QJsonDocument::fromJson(json).object().value(key).toArray();
  for (const QJsonValue& popupValue : popups) {
    const QJsonObject popupObject = popupValue.toObject();
    PopupTemplate popup;
    popup.text = popupObject.value("text").toString();
    for (const QJsonValue& itemValue : popupObject.value("items").toArray()) {
      const QJsonObject itemObject = itemValue.toObject();
      MenuItemTemplate item;
      // Absent fields fall back to false, empty text or command 0.
      item.separator = itemObject.value("separator").toBool(false);
      item.text = itemObject.value("text").toString();
      item.command = static_cast<uint32_t>(itemObject.value("command").toInteger(0));
      item.checked = itemObject.value("checked").toBool(false);
      popup.items.push_back(item);
    }
    menu.m_popups.push_back(popup);
  }
  return menu;
}
