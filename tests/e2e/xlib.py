# SPDX-License-Identifier: MIT
"""The few Xlib calls the command-line tools do not offer: a window manager's close request
and reading the clipboard. Standard library only (ctypes over libX11)."""

import ctypes
import ctypes.util
import time
from ctypes import POINTER, byref, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

_lib = None

ClientMessage = 33
SelectionNotify = 31
SubstructureNotifyMask = 1 << 19
SubstructureRedirectMask = 1 << 20


def _x11():
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = c_void_p
        lib.XOpenDisplay.argtypes = [c_char_p]
        lib.XCloseDisplay.argtypes = [c_void_p]
        lib.XFlush.argtypes = [c_void_p]
        lib.XSync.argtypes = [c_void_p, c_int]
        lib.XInternAtom.restype = c_ulong
        lib.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
        lib.XDefaultRootWindow.restype = c_ulong
        lib.XDefaultRootWindow.argtypes = [c_void_p]
        lib.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
        lib.XCreateSimpleWindow.restype = c_ulong
        lib.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint, c_uint,
                                            c_ulong, c_ulong]
        lib.XDestroyWindow.argtypes = [c_void_p, c_ulong]
        lib.XConvertSelection.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_ulong, c_ulong]
        lib.XPending.argtypes = [c_void_p]
        lib.XNextEvent.argtypes = [c_void_p, c_void_p]
        lib.XGetWindowProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
                                           POINTER(c_ulong), POINTER(c_int), POINTER(c_ulong),
                                           POINTER(c_ulong), POINTER(c_void_p)]
        lib.XFree.argtypes = [c_void_p]
        lib.XMapWindow.argtypes = [c_void_p, c_ulong]
        _lib = lib
    return _lib


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("l", c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", c_long * 24)]


class Display:
    def __init__(self, name):
        self._x = _x11()
        self._d = self._x.XOpenDisplay(name.encode())
        if not self._d:
            raise RuntimeError(f"cannot open display {name}")

    def close(self):
        if self._d:
            self._x.XCloseDisplay(self._d)
            self._d = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def atom(self, name):
        return self._x.XInternAtom(self._d, name.encode(), 0)

    def _client_message(self, window, message_type, data):
        event = _Event()
        event.xclient.type = ClientMessage
        event.xclient.send_event = 1
        event.xclient.display = self._d
        event.xclient.window = window
        event.xclient.message_type = message_type
        event.xclient.format = 32
        for i, value in enumerate(data):
            event.xclient.l[i] = value
        return event

    def request_close(self, window):
        """What a task bar's Close does: asks the window manager to close the window."""
        # Source indication 2: a pager or task bar, which window managers obey without a timestamp.
        event = self._client_message(window, self.atom("_NET_CLOSE_WINDOW"), [0, 2])
        root = self._x.XDefaultRootWindow(self._d)
        self._x.XSendEvent(self._d, root, 0, SubstructureNotifyMask | SubstructureRedirectMask, byref(event))
        self._x.XSync(self._d, 0)

    def send_delete_window(self, window):
        """The WM_DELETE_WINDOW message a window manager sends when it closes a window."""
        event = self._client_message(window, self.atom("WM_PROTOCOLS"), [self.atom("WM_DELETE_WINDOW"), 0])
        self._x.XSendEvent(self._d, window, 0, 0, byref(event))
        self._x.XSync(self._d, 0)

    def _property_items(self, window, name):
        x = self._x
        kind, fmt, count, after, data = c_ulong(), c_int(), c_ulong(), c_ulong(), c_void_p()
        x.XGetWindowProperty(self._d, window, self.atom(name), 0, 64, 0, 0, byref(kind), byref(fmt),
                             byref(count), byref(after), byref(data))
        if data:
            x.XFree(data)
        return count.value

    def frames_a_new_window(self, timeout):
        """Whether the window manager frames a window mapped now within timeout seconds."""
        x = self._x
        window = x.XCreateSimpleWindow(self._d, x.XDefaultRootWindow(self._d), 0, 0, 50, 50, 0, 0, 0)
        try:
            x.XMapWindow(self._d, window)
            x.XSync(self._d, 0)
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if self._property_items(window, "_NET_FRAME_EXTENTS") == 4:
                    return True
                time.sleep(0.05)
            return False
        finally:
            x.XDestroyWindow(self._d, window)
            x.XSync(self._d, 0)

    def clipboard_text(self, timeout=5.0):
        """The CLIPBOARD's text as UTF-8, or None when nobody owns it."""
        x = self._x
        window = x.XCreateSimpleWindow(self._d, x.XDefaultRootWindow(self._d), 0, 0, 1, 1, 0, 0, 0)
        try:
            prop = self.atom("KAVORIN_E2E_CLIPBOARD")
            x.XConvertSelection(self._d, self.atom("CLIPBOARD"), self.atom("UTF8_STRING"), prop, window, 0)
            x.XFlush(self._d)
            event = (c_long * 24)()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if not x.XPending(self._d):
                    time.sleep(0.02)
                    continue
                x.XNextEvent(self._d, event)
                if ctypes.cast(event, POINTER(c_int))[0] != SelectionNotify:
                    continue
                # XSelectionEvent: type, serial, send_event, display, requestor, selection, target, property
                if not event[7]:
                    return None
                kind, fmt, count, after, data = c_ulong(), c_int(), c_ulong(), c_ulong(), c_void_p()
                x.XGetWindowProperty(self._d, window, prop, 0, 1 << 20, 1, 0, byref(kind), byref(fmt),
                                     byref(count), byref(after), byref(data))
                try:
                    return ctypes.string_at(data, count.value).decode("utf-8") if data else ""
                finally:
                    if data:
                        x.XFree(data)
            raise TimeoutError("no answer from the clipboard's owner")
        finally:
            x.XDestroyWindow(self._d, window)
            x.XFlush(self._d)
