# SPDX-License-Identifier: MIT
"""Reads a running program the way a screen reader does: over an AT-SPI bus of our own.

Each test process gets one private session bus, on which at-spi2-core's launcher starts the
accessibility bus and its registry as on a desktop; libatspi connects once per process, so the
bus lives as long as the process. No desktop's screen reader and no other test sees the
programs started here. Needs the python3-gi bindings of Debian's own interpreter."""

import contextlib
import os
import shutil
import subprocess
import tempfile

from processes import WINDOW_TIMEOUT, end_group, poll_until

_bus = None
_bus_dir = None
Atspi = None

_session = None


def program_env(env):
    """The environment env of a program started here, pointed at the private buses."""
    env = dict(env)
    # Qt 6.4 connects to a bus given this way but never registers on it; it finds the bus
    # through the session bus instead, as on a desktop.
    env.pop("AT_SPI_BUS_ADDRESS", None)
    env["DBUS_SESSION_BUS_ADDRESS"] = _session
    # Talk to the accessibility bus although no screen reader announced itself.
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


def start_bus():
    """Starts the private session bus and connects this process to its accessibility bus."""
    global _bus, _bus_dir, _session, Atspi
    _bus_dir = tempfile.mkdtemp(prefix="kavorin-e2e-a11y-")
    session = f"unix:path={_bus_dir}/session"
    # No display: the launcher would otherwise announce its bus on the shared X server's root.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS")}
    env["XDG_RUNTIME_DIR"] = _bus_dir  # where the launcher puts the accessibility bus
    read_end, write_end = os.pipe()
    _bus = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", f"--address={session}", f"--print-address={write_end}"],
        env=env, pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as ready:
        if not ready.readline().strip():
            stop_bus()
            raise RuntimeError("the session bus did not start")
    _session = session

    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Gio, GLib
    connection = Gio.DBusConnection.new_for_address_sync(
        session, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    reply = connection.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                 GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 30000, None)
    connection.close_sync(None)
    os.environ["AT_SPI_BUS_ADDRESS"] = reply.unpack()[0]
    from gi.repository import Atspi as module
    Atspi = module
    Atspi.init()


def stop_bus():
    """Ends the session bus with the launcher, accessibility bus and registry it started."""
    global _bus, _bus_dir
    end_group(_bus)
    _bus = None
    if _bus_dir:
        shutil.rmtree(_bus_dir, ignore_errors=True)
        _bus_dir = None


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def describe(node):
    """(role, name, description) as a screen reader announces the node."""
    return node.get_role_name(), node.get_name(), node.get_description()


def application(pid, timeout=WINDOW_TIMEOUT):
    """The accessible application of the process pid, once it has registered."""
    from gi.repository import GLib

    def ours(app):
        try:
            return app.get_process_id() == pid
        except GLib.Error:
            return False  # an application that ended while it was looked at

    def found():
        for app in children(Atspi.get_desktop(0)):
            if app is not None and ours(app):
                return app
        return None

    return poll_until(found, timeout, 0.1, "the program on the accessibility bus")


def window(app, role, name=None, timeout=WINDOW_TIMEOUT):
    """A top-level window of the application with the role (and name, if given), once shown."""
    from gi.repository import GLib

    def matches(node):
        try:
            return node.get_role_name() == role and (name is None or node.get_name() == name) \
                and node.get_state_set().contains(Atspi.StateType.SHOWING)
        except GLib.Error:
            return False  # a window that closed while it was looked at, such as a box just answered

    def found():
        for node in children(app):
            if node is not None and matches(node):
                return node
        return None

    return poll_until(found, timeout, 0.1, f"a {role} '{name or ''}' on the accessibility bus")


def text(node):
    """The whole text of a node that has text (a memo, a label)."""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def press(node):
    """Presses a button through its accessible action, as a screen reader's user can."""
    names = [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
    Atspi.Action.do_action(node, names.index("Press") if "Press" in names else 0)


@contextlib.contextmanager
def events(kind):
    """Collects the events of a kind ("object:state-changed:editable") that reach this process
    while the block runs, as (source name, detail1); heard() delivers those pending and returns
    the list."""
    from gi.repository import GLib
    collected = []
    listener = Atspi.EventListener.new(lambda event: collected.append((event.source.get_name(), event.detail1)))
    listener.register(kind)

    def heard():
        while GLib.MainContext.default().iteration(False):
            pass
        return collected

    try:
        yield heard
    finally:
        listener.deregister(kind)
