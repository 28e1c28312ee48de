#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A menu bar resource: pop-up menus with their items, as the program keeps it as data.
struct MenuItemTemplate {
  bool separator = false;
  QString text;
  uint32_t command = 0;
  bool checked = false;
};

struct PopupTemplate {
  QString text;
  std::vector<MenuItemTemplate> items;
};

class MenuTemplate {
 public:
  // Menu 128 of the program's resources.
  static MenuTemplate MainMenu();
  // A menu from the array under key of a JSON resource object text.
  static MenuTemplate FromJson(const QByteArray& json, const QString& key);

  const std::vector<PopupTemplate>& popups() const { return m_popups; }

 private:
  std::vector<PopupTemplate> m_popups;
};
