"""The test camera and its pre-encoded clips, shared by the stream benchmarks."""
import os
import signal
import subprocess
import sys
import statistics
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAMERA = os.path.join(ROOT, "tests", "Support", "rtsp_test_camera.py")


def load():
    """The machine's 1-minute load average: figures taken above about 3 on 8 cores are not comparable."""
    with open("/proc/loadavg") as loadavg:
        return float(loadavg.read().split()[0])


class LoadReport:
    """Prints the load when a benchmark starts and when it ends, around its figures."""

    def __enter__(self):
        self.start = load()
        print(f"load (1 min) at start {self.start:.2f} on {os.cpu_count()} cores", flush=True)
        return self

    def __exit__(self, *exc):
        print(f"load (1 min) at start {self.start:.2f}, at end {load():.2f} on {os.cpu_count()} cores", flush=True)


def load_text():
    """The load now, for a line that gives a figure: a reader sees what each was taken under."""
    return f"load {load():.1f}"


def median_text(values, digits=2):
    """"median M (a, b, c)" over the given figures."""
    return f"median {statistics.median(values):.{digits}f} ({', '.join(f'{v:.{digits}f}' for v in values)})"


def make_clip(folder, seconds, size, fps, bitrate, faststart=False):
    # Ten encoded seconds looped by stream copy: encoding is slow, copying is not. A key frame every
    # second, the first at the start. faststart puts the index first: with it at the end, the
    # camera's shared media stalled under many clients.
    part = os.path.join(folder, "part.mp4")
    clip = os.path.join(folder, "clip.mp4")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate={fps}",
                    "-t", "10", "-c:v", "libx264", "-preset", "veryfast", "-b:v", bitrate, "-g", str(fps),
                    "-pix_fmt", "yuv420p", part], check=True)
    loops = (seconds + 9) // 10
    copy = ["ffmpeg", "-loglevel", "error", "-y", "-stream_loop", str(loops), "-i", part, "-c", "copy"]
    if faststart:
        copy += ["-movflags", "+faststart"]
    subprocess.run(copy + [clip], check=True)
    return clip


class Camera:
    """The test camera serving a clip on a free port; a context manager that stops it."""

    def __init__(self, clip, arguments=None):
        # Debian's interpreter: another python3 on the PATH may lack the GStreamer bindings.
        source = arguments if arguments is not None else ["--clip", clip]
        self.process = subprocess.Popen(["/usr/bin/python3", CAMERA, "--port", "0"] + source,
                                        stdout=subprocess.PIPE, text=True)
        self.url = None
        for line in self.process.stdout:
            if line.startswith("ready "):
                self.url = f"rtsp://127.0.0.1:{int(line.split()[1])}/stream"
                break
        if not self.url:
            sys.exit("the test camera did not start")
        # The camera prints a line per request: keep reading, or a full pipe would stall it.
        threading.Thread(target=lambda: [None for _ in self.process.stdout], daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


class LiveCamera(Camera):
    """The test camera's shared live mount (an encoder running for every client), without audio."""

    def __init__(self, arguments):
        super().__init__(None, ["--audio", "none"] + arguments)


class XServer:
    """An Xvfb of our own on a free display (:70 and up, or the `count` from `first`), so that the CPU
    its painting costs can be read from its /proc/<pid>/stat and counted on the side that painted.
    Sets DISPLAY while open."""

    def __init__(self, width, height, first=70, count=30):
        self.process = None
        for number in range(first, first + count):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            process = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and process.poll() is None:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    self.process, self.display = process, f":{number}"
                    break
                time.sleep(0.05)
            if self.process:
                break
            if process.poll() is None:
                process.terminate()
                process.wait()
        if not self.process:
            sys.exit(f"no X server could be started (Xvfb on :{first} to :{first + count - 1})")
        os.environ["DISPLAY"] = self.display

    def cpu(self):
        """The X server's CPU seconds so far, user and system."""
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()
