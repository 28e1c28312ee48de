#include "ui/WindowSettings.h"

#include <QSettings>
#include <QVariant>

namespace {
constexpr const char* kOrganization = "salvexa-vantro";
constexpr const char* kApplication = "salvexa-vantro";
constexpr const char* kLastDestination = "destination/last";
constexpr const char* kKeepFolders = "destination/keepFolders";
constexpr const char* kWindowGeometry = "window/geometry";
constexpr const char* kSplitterState = "window/splitter";

// A plain file in the configuration directory on every platform, never a registry.
QSettings Store() { return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganization, kApplication); }
}  // namespace

QString WindowSettings::LastDestination() { return Store().value(kLastDestination).toString(); }
void WindowSettings::SetLastDestination(const QString& path) { Store().setValue(kLastDestination, path); }
bool WindowSettings::KeepFolders() { return Store().value(kKeepFolders, false).toBool(); }
void WindowSettings::SetKeepFolders(bool keep) { Store().setValue(kKeepFolders, keep); }
QByteArray WindowSettings::WindowGeometry() { return Store().value(kWindowGeometry).toByteArray(); }
void WindowSettings::SetWindowGeometry(const QByteArray& geometry) { Store().setValue(kWindowGeometry, geometry); }
QByteArray WindowSettings::SplitterState() { return Store().value(kSplitterState).toByteArray(); }
void WindowSettings::SetSplitterState(const QByteArray& state) { Store().setValue(kSplitterState, state); }
