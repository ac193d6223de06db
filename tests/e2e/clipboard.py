# SPDX-License-Identifier: MIT
"""Puts text on the X clipboard, as a person copying it from another program does: the tests
paste what xdotool cannot type (xdotool's typing loses non-ASCII characters under wine)."""

import ctypes
import threading
import time
from ctypes import POINTER, byref, c_int, c_long, c_ubyte, c_ulong, c_void_p

import xlib

SelectionRequest = 30
SelectionNotify = 31
PropModeReplace = 0
XA_ATOM = 4


class ClipboardOwner:
    """Owns the CLIPBOARD on a display and hands out one text, as UTF-8, until stopped."""

    def __init__(self, display_name, text):
        self._data = text.encode("utf-8")
        self._ready = threading.Event()
        self._stop = threading.Event()
        self._failure = None
        self._thread = threading.Thread(target=self._serve, args=(display_name,), daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("could not take the clipboard")
        if self._failure:
            raise RuntimeError(self._failure)

    def stop(self):
        self._stop.set()
        self._thread.join(10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def _serve(self, display_name):
        with xlib.Display(display_name) as display:
            x = display._x
            d = display._d
            x.XSetSelectionOwner.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong]
            x.XGetSelectionOwner.restype = c_ulong
            x.XGetSelectionOwner.argtypes = [c_void_p, c_ulong]
            x.XChangeProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_int, c_int, c_void_p, c_int]
            window = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
            clipboard = display.atom("CLIPBOARD")
            targets, utf8 = display.atom("TARGETS"), display.atom("UTF8_STRING")
            text_atoms = {utf8, display.atom("text/plain;charset=utf-8")}
            x.XSetSelectionOwner(d, clipboard, window, 0)
            x.XSync(d, 0)
            if x.XGetSelectionOwner(d, clipboard) != window:
                self._failure = "another client kept the clipboard"
            self._ready.set()
            event = (c_long * 24)()
            while not self._stop.is_set():
                if not x.XPending(d):
                    time.sleep(0.01)
                    continue
                x.XNextEvent(d, event)
                if ctypes.cast(event, POINTER(c_int))[0] != SelectionRequest:
                    continue
                # XSelectionRequestEvent: type, serial, send_event, display, owner, requestor,
                # selection, target, property, time
                requestor, selection, target, prop, when = event[5], event[6], event[7], event[8], event[9]
                if prop == 0:
                    prop = target
                if target == targets:
                    offered = (c_ulong * 3)(targets, *sorted(text_atoms))
                    x.XChangeProperty(d, requestor, prop, XA_ATOM, 32, PropModeReplace, offered, 3)
                elif target in text_atoms:
                    data = (c_ubyte * len(self._data)).from_buffer_copy(self._data)
                    x.XChangeProperty(d, requestor, prop, target, 8, PropModeReplace, data, len(self._data))
                else:
                    prop = 0
                reply = (c_long * 24)()
                reply[0] = SelectionNotify
                reply[2] = 1
                reply[3] = d
                reply[4], reply[5], reply[6], reply[7], reply[8] = requestor, selection, target, prop, when
                x.XSendEvent(d, requestor, 0, 0, byref(reply))
                x.XFlush(d)
            x.XDestroyWindow(d, window)
            x.XSync(d, 0)
