#!/usr/bin/python3
"""A stand-in for UDisks2 on a private bus, for the window's tests.

It owns org.freedesktop.UDisks2 and serves, for each DEVICE=PATH pair on its command
line, a block object block_devices/DEVICE whose OpenDevice("r") hands out PATH opened
read-only, and whose Filesystem.Unmount unmounts the mount point given as DEVICE=PATH@MOUNT.
A DEVICE given as DEVICE=! refuses as polkit does when the user dismisses the password
dialog. Every call is appended to the log file named first, one line each.
"""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.UDisks2"
BLOCK = "org.freedesktop.UDisks2.Block"
FILESYSTEM = "org.freedesktop.UDisks2.Filesystem"
MANAGER = "org.freedesktop.DBus.ObjectManager"
TESTING = "org.salvexa.UDisks2StandIn"


class Refused(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed"


class Block(dbus.service.Object):
    def __init__(self, bus, name, target, log):
        super().__init__(bus, "/org/freedesktop/UDisks2/block_devices/" + name)
        self.name = name
        path, _, mount = target.partition("@")
        self.path = path
        self.mount = mount
        self.log = log

    def note(self, text):
        with open(self.log, "a") as out:
            out.write(text + "\n")

    @dbus.service.method(BLOCK, in_signature="sa{sv}", out_signature="h")
    def OpenDevice(self, mode, options):
        self.note("OpenDevice %s %s" % (self.name, mode))
        if self.path == "!":
            raise Refused("Not authorized to perform operation")
        if mode != "r":
            raise dbus.DBusException("only read access is served here")
        fd = os.open(self.path, os.O_RDONLY | os.O_CLOEXEC)
        try:
            return dbus.types.UnixFd(fd)
        finally:
            os.close(fd)

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="")
    def Unmount(self, options):
        self.note("Unmount %s" % self.name)
        if not self.mount:
            raise dbus.DBusException("org.freedesktop.UDisks2.Error.NotMounted")
        if os.system("fusermount -u '%s' 2>/dev/null || umount '%s'" % (self.mount, self.mount)) != 0:
            raise dbus.DBusException("org.freedesktop.UDisks2.Error.DeviceBusy")


class Manager(dbus.service.Object):
    """The object manager; the tests ask it to announce a device as UDisks2 would."""

    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/UDisks2")

    @dbus.service.method(MANAGER, in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return dbus.Dictionary({}, signature="oa{sa{sv}}")

    @dbus.service.signal(MANAGER, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(MANAGER, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass

    @dbus.service.method(TESTING, in_signature="s", out_signature="")
    def Announce(self, name):
        self.InterfacesAdded(dbus.ObjectPath("/org/freedesktop/UDisks2/block_devices/" + name),
                             dbus.Dictionary({BLOCK: dbus.Dictionary({}, signature="sv")}, signature="sa{sv}"))

    @dbus.service.method(TESTING, in_signature="s", out_signature="")
    def Withdraw(self, name):
        self.InterfacesRemoved(dbus.ObjectPath("/org/freedesktop/UDisks2/block_devices/" + name),
                               dbus.Array([BLOCK], signature="s"))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus() if os.environ.get("DBUS_SYSTEM_BUS_ADDRESS") else dbus.SessionBus()
    log = sys.argv[1]
    objects = [Manager(bus)]
    for pair in sys.argv[2:]:
        name, _, target = pair.partition("=")
        objects.append(Block(bus, name, target, log))
    _name = dbus.service.BusName(SERVICE, bus)
    with open(log, "a") as out:
        out.write("ready\n")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
