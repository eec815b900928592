"""Counts the pictures a window shows, from outside the process that draws it: the X server's DAMAGE
extension reports every drawing request into the window, through libX11 and libXdamage with ctypes,
so the count is the same for the application and for a peer. A client puts a picture in one request
or in a burst of slices (mpv's x11 output): requests closer than BURST_MS to the one before belong to
the same picture. Runs on a thread of its own."""
import ctypes
import select
import threading

_X11 = ctypes.CDLL("libX11.so.6")
_DAMAGE = ctypes.CDLL("libXdamage.so.1")
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X11.XPending.argtypes = [ctypes.c_void_p]
_X11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_X11.XFlush.argtypes = [ctypes.c_void_p]
_X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_DAMAGE.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_DAMAGE.XDamageCreate.restype = ctypes.c_ulong
_DAMAGE.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_DAMAGE.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]

_REPORT_RAW_RECTANGLES = 0
# Pictures of a 30 fps stream come 33 ms apart; a picture's slices within a few milliseconds.
BURST_MS = 8


class _Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class _DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", _Rectangle), ("geometry", _Rectangle)]


class _Event(ctypes.Union):
    # XEvent is 24 longs.
    _fields_ = [("type", ctypes.c_int), ("damage", _DamageNotify), ("pad", ctypes.c_long * 24)]


class PictureCounter:
    """Counts the pictures put into `window`: bursts of drawing requests that cover at least
    `min_area` pixels each (the picture's slices, not a cursor or a small control). `count` is read
    at any time; use as a context manager."""

    def __init__(self, display, window, min_area=1):
        self.display = _X11.XOpenDisplay(display.encode())
        if not self.display:
            raise OSError(f"cannot open the X display {display}")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not _DAMAGE.XDamageQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise OSError("the X server has no DAMAGE extension")
        self.notify_type = event_base.value
        self.damage = _DAMAGE.XDamageCreate(self.display, int(window), _REPORT_RAW_RECTANGLES)
        _X11.XSync(self.display, 0)
        self.min_area = min_area
        self.count = 0
        self._last = None
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        connection = _X11.XConnectionNumber(self.display)
        event = _Event()
        while not self._stop:
            while _X11.XPending(self.display):
                _X11.XNextEvent(self.display, ctypes.byref(event))
                if event.type == self.notify_type:
                    area = event.damage.area
                    # One request may damage several rectangles: it is counted at its last.
                    if area.width * area.height < self.min_area:
                        continue
                    stamp = event.damage.timestamp
                    if self._last is None or (stamp - self._last) & 0xFFFFFFFF > BURST_MS:
                        self.count += 1
                    self._last = stamp
            select.select([connection], [], [], 0.1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stop = True
        self._thread.join()
        _DAMAGE.XDamageDestroy(self.display, self.damage)
        _X11.XCloseDisplay(self.display)
