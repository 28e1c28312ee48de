/*
 * Reads a whole resource file and parses it, turning every kind of failure into an empty object.
 */
#include "ui/ResourceFile.h"

#include <QFile>
#include <QJsonDocument>

QJsonObject ResourceFile::ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  return document.isObject() ? document.object() : QJsonObject{};
}
