#include "ui/UDisksClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <filesystem>

namespace {
constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* kFilesystemInterface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kBlockObjects = "/org/freedesktop/UDisks2/block_devices/";
// Long enough for someone to type a password into polkit's dialog.
constexpr int kAuthorizationTimeoutMs = 5 * 60 * 1000;

QVariantMap InteractiveOptions() {
  QVariantMap options;
  options.insert("auth.no_user_interaction", false);
  return options;
}

// Object paths hold only [A-Za-z0-9_]; UDisks2 writes anything else as _XX.
QString Escaped(const std::string& name) {
  QString text;
  for (const unsigned char c : name) {
    if (std::isalnum(c) != 0) {
      text += QChar::fromLatin1(static_cast<char>(c));
    } else {
      text += QString("_%1").arg(static_cast<unsigned>(c), 2, 16, QChar('0'));
    }
  }
  return text;
}
}  // namespace

QString UDisksClient::ObjectPath(const std::string& devicePath) {
  return QString(kBlockObjects) + Escaped(std::filesystem::path(devicePath).filename().string());
}

UDisksClient::Opened UDisksClient::OpenReadOnly(const std::string& devicePath) {
  Opened opened;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    opened.error = "the system bus cannot be reached";
    return opened;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, ObjectPath(devicePath), kBlockInterface, "OpenDevice");
  call << QString("r") << InteractiveOptions();
  call.setInteractiveAuthorizationAllowed(true);
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kAuthorizationTimeoutMs);
  if (!reply.isValid()) {
    opened.error = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
    return opened;
  }
  // The reply's descriptor closes with it: ours is a copy, and it must be read-only.
  const int descriptor = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) {
    opened.error = "the descriptor could not be taken";
    return opened;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
    ::close(descriptor);
    opened.error = "UDisks2 handed out more than read access";
    return opened;
  }
  opened.descriptor = descriptor;
  return opened;
}

QString UDisksClient::Unmount(const std::string& devicePath) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return "the system bus cannot be reached";
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, ObjectPath(devicePath), kFilesystemInterface, "Unmount");
  call << InteractiveOptions();
  call.setInteractiveAuthorizationAllowed(true);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kAuthorizationTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
  }
  return {};
}
