#pragma once

#include <QJsonObject>
#include <QString>

// The resources kept as JSON data in the program (menus, strings, dialog templates).
class ResourceFile {
 public:
  // The top-level object of a resource file such as ":/menus.json"; empty when it is
  // missing or not a JSON object.
  static QJsonObject ReadJson(const QString& path);
};
