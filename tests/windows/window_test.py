#!/usr/bin/env python3
"""The Windows window under wine on a virtual X server, driven as a person would.

usage: window_test.py WINDOWS_BUILD LINUX_BATCH WORK_FOLDER

It starts stereopair.exe with a record, finds the start-up pair on the
screen pixel for pixel as the Linux batch tool paints it, presses "draw
sparse", tabs to the "type" group and moves its selection with an arrow,
clicks "diamond" in the "occluder" group (which redraws by type), reads the error box a field that is not a number gives, saves the
left image through the system's save dialog and compares the file with the
batch tool's, closes the window with its close button, and reads the
record. Then, at 192 dots per inch, it finds the start-up left image drawn
with each pixel as 2 x 2 screen pixels and closes the window with Alt+C. Every wait polls for what it waits for. wine's settings (WINEPREFIX,
WINEDEBUG) come from the caller.
"""
import os
import signal
import subprocess
import sys
import time

SCREEN = (1024, 768)
SIDE = 300
IMAGE1, IMAGE2 = (4, 8), (312, 8)  # the images' places in the client area
BUTTON1, BUTTON4, CLOSE = (480 + 60, 340 + 10), (196 + 60, 440 + 28), (648 + 44, 464 + 16)
EDIT12 = (680 + 20, 304 + 14)
DIAMOND = (624 + 8 + 30, 4 + 48 + 10)  # the "occluder" group's second item
TITLE = "stereopair"  # the application's title, the error box's caption


class Failure(Exception):
    pass


def poll(what, check, timeout=30.0):
    """check() until it gives something true, at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("gave up waiting for " + what + (" (the last screenshot: %s)" % Screen.failure
                                                          if Screen.failure else ""))
        time.sleep(0.05)


def bmp_rows(path):
    """The rows of a 32-bit bottom-up BMP, top row first, as RGB bytes."""
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    width, height = int.from_bytes(data[18:22], "little"), int.from_bytes(data[22:26], "little")
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * width * 4:][:width * 4]
        rows.append(bytes(b for x in range(width) for b in (row[4 * x + 2], row[4 * x + 1], row[4 * x])))
    return rows


class Screen:
    failure = ""  # why the last screenshot failed, for a wait that gives up

    def __init__(self, display):
        self.display = display

    def grab(self):
        """The screen's pixels, or None when the X server could not give them
        (a window mapped or unmapped during the capture): the polls try again."""
        # ImageMagick's import shows dialogs inside the window as they are; xwd shows them black.
        taken = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "rgb:-"],
                               capture_output=True)
        if taken.returncode != 0 or len(taken.stdout) != SCREEN[0] * SCREEN[1] * 3:
            Screen.failure = taken.stderr.decode(errors="replace").strip() or "no image"
            return None
        Screen.failure = ""
        return taken.stdout

    @staticmethod
    def find(raw, rows):
        """Where the image `rows` is on the screen, pixel for pixel, or None."""
        if raw is None:
            return None
        stride = SCREEN[0] * 3
        at = raw.find(rows[0])
        while at >= 0:
            y, x = divmod(at // 3, SCREEN[0])
            width = len(rows[0]) // 3
            if at % 3 == 0 and x + width <= SCREEN[0] and y + len(rows) <= SCREEN[1] and all(
                    raw[(y + r) * stride + x * 3:][:width * 3] == rows[r] for r in range(1, len(rows))):
                return x, y
            at = raw.find(rows[0], at + 1)
        return None

    def pair_at(self, left, right):
        """The client area's corner when the pair is on the screen, each image in its place."""
        raw = self.grab()
        found = self.find(raw, left)
        if not found:
            return None
        origin = (found[0] - IMAGE1[0], found[1] - IMAGE1[1])
        x, y = origin[0] + IMAGE2[0], origin[1] + IMAGE2[1]
        stride = SCREEN[0] * 3
        if all(raw[(y + r) * stride + x * 3:][:SIDE * 3] == right[r] for r in range(SIDE)):
            return origin
        return None

    def pixel(self, raw, x, y):
        at = (y * SCREEN[0] + x) * 3
        return raw[at:at + 3]


class Test:
    def __init__(self, windows_build, linux_batch, work):
        self.windows_build, self.linux_batch, self.work = windows_build, linux_batch, work
        self.processes = []

    def wine(self, *arguments, **options):
        return subprocess.run(["wine"] + list(arguments), env=self.env, capture_output=True, **options)

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.env, check=True, capture_output=True)

    def click(self, origin, place):
        self.xdotool("mousemove", origin[0] + place[0], origin[1] + place[1], "click", 1)

    def window_named(self, pattern):
        found = subprocess.run(["xdotool", "search", "--name", pattern], env=self.env, capture_output=True)
        return found.stdout.split()

    def expected(self, name, *tokens):
        """The Linux batch tool's left and right images after `tokens`."""
        folder = os.path.join(self.work, "expected-" + name)
        os.makedirs(folder)
        subprocess.run([self.linux_batch] + list(tokens) + ["save-left=L.bmp", "save-right=R.bmp"], cwd=folder,
                       capture_output=True)
        return os.path.join(folder, "L.bmp"), os.path.join(folder, "R.bmp")

    def run(self):
        os.makedirs(self.work, exist_ok=True)
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                                 "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write)
        with os.fdopen(read) as numbers:
            display = ":" + numbers.readline().strip()
        self.env = dict(os.environ, DISPLAY=display, LC_ALL="C.UTF-8")
        screen = Screen(display)

        start = self.expected("start")
        sparse = self.expected("sparse", "draw-sparse")
        capture = self.expected("capture", "draw-sparse", "type=1")
        diamond = self.expected("diamond", "draw-sparse", "type=1", "occluder=1")
        rows = {name: (bmp_rows(left), bmp_rows(right)) for name, (left, right) in
                {"start": start, "sparse": sparse, "capture": capture, "diamond": diamond}.items()}

        record = os.path.join(self.work, "record.txt")
        window = subprocess.Popen(["wine", os.path.join(self.windows_build, "win32", "stereopair.exe"),
                                   "--record", "record.txt"], cwd=self.work, env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(window)

        # Its start-up pair, as the batch tool paints it, with no click; wine's first start is slow.
        origin = poll("the start-up pair on the screen", lambda: screen.pair_at(*rows["start"]), 120)
        print("the start-up pair is on the screen, the client area at %d, %d" % origin)

        self.click(origin, BUTTON1)
        poll("the sparse pair after \"draw sparse\"", lambda: screen.pair_at(*rows["sparse"]) == origin)
        print("\"draw sparse\" paints the sparse pair")

        # From "draw sparse", two stops on in the focus order: the "type"
        # group at its selected item, "capture (Julesz)"; Left selects the
        # item before it, which redraws by type.
        self.xdotool("key", "Tab", "Tab", "Left")
        poll("the pair of \"capture (sparse)\"", lambda: screen.pair_at(*rows["capture"]) == origin)
        print("Tab, Tab and Left select \"capture (sparse)\" and redraw")

        # The "occluder" group's click redraws by type too, and paints no occluder.
        self.click(origin, DIAMOND)
        poll("the pair of \"capture (sparse)\" again", lambda: screen.pair_at(*rows["diamond"]) == origin)
        print("\"diamond\" redraws the stereogram of the selected type")

        # A field that is not a number: the error box, and nothing painted.
        self.click(origin, EDIT12)
        self.xdotool("key", "End", "BackSpace")
        self.xdotool("type", "abc")
        self.click(origin, BUTTON4)
        box = self.wine(os.path.join(self.windows_build, "tests", "windows", "window_probe.exe"), "box", TITLE,
                        timeout=60).stdout.decode().splitlines()
        lines = [line for line in box if not line.startswith("icon: ")]
        wanted = ["caption: " + TITLE, "text: 'abc' は数値ではありません.", "button: OK"]
        if lines != wanted:
            raise Failure("the error box shows %s, not %s" % (box, wanted))
        icons = [line.split()[1:] for line in box if line.startswith("icon: ")]
        if len(icons) != 1:
            raise Failure("the error box shows %d icons" % len(icons))
        x, y, side = (int(v) for v in icons[0])
        raw = poll("the error box on the screen", screen.grab)
        background = screen.pixel(raw, x, y).hex()
        stop = self.wine(os.path.join(self.windows_build, "tests", "windows", "window_probe.exe"), "stop-icon",
                         str(side), background).stdout.decode().split()
        shown = [raw[((y + r) * SCREEN[0] + x) * 3:][:side * 3].hex() for r in range(side)]
        if shown != stop:
            raise Failure("the error box's icon is not the system's stop icon")
        print("the error box reads %s" % box)
        self.xdotool("key", "Return")
        poll("the error box to close", lambda: not self.window_named("^%s$" % TITLE))
        poll("the pair as it was before the error", lambda: screen.pair_at(*rows["diamond"]) == origin, 10)

        # The left image through the system's save dialog, under a name typed in.
        saved = os.path.join(self.work, "saved.bmp")
        windows_name = subprocess.run(["winepath", "-w", saved], env=self.env, capture_output=True,
                                      check=True).stdout.decode().strip()
        self.click(origin, (40, -10))  # the menu "ファイルの保存ぢゃー" above the client area
        self.xdotool("key", "Down", "Down", "Return")  # its second item, "左図・名前を付けて保存"
        poll("the save dialog", lambda: self.window_named("^Save As$"))
        self.xdotool("type", "--delay", "10", windows_name)
        self.xdotool("key", "Return")
        poll("the saved file", lambda: os.path.exists(saved))
        expected_file = diamond[0]
        if open(saved, "rb").read() != open(expected_file, "rb").read():
            raise Failure("the saved file differs from the batch tool's left image")
        print("the save dialog wrote the left image, byte for byte the batch tool's")

        poll("the save dialog to close", lambda: not self.window_named("^Save As$"))
        self.click(origin, CLOSE)
        poll("the program to end with its window", lambda: window.poll() is not None)
        if window.returncode != 0:
            raise Failure("the program ended with status %s" % window.returncode)
        print("the close button ends the program")

        # The record replays to the same file.
        lines = open(record, encoding="utf-8").read().splitlines()
        wanted = ["draw-sparse", "type=1", "occluder=1", "middle=abc", "draw-julesz", "# failed: 'abc' は数値ではありません.",
                  "save-left=" + windows_name]
        if lines[1:] != wanted:
            raise Failure("the record holds %s, not %s" % (lines[1:], wanted))
        print("the record holds what was done")

        self.run_scaled(screen, rows["start"][0])

    def run_scaled(self, screen, left):
        """The window at 192 dots per inch: each image pixel 2 x 2 screen pixels."""
        def set_density(dpi):
            self.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                      str(dpi), "/f", check=True)
        doubled = [bytes(b for x in range(SIDE) for b in row[3 * x:3 * x + 3] * 2) for row in left for _ in (0, 1)]
        set_density(192)
        try:
            window = subprocess.Popen(["wine", os.path.join(self.windows_build, "win32", "stereopair.exe")],
                                      cwd=self.work, env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            self.processes.append(window)
            # The left image alone: the window at twice its size is wider than the screen.
            found = poll("the start-up left image at twice its size", lambda: screen.find(screen.grab(), doubled), 60)
            print("at 192 dots per inch the left image is drawn at twice its size, at %d, %d" % found)
            self.xdotool("key", "alt+c")
            poll("the program to end with Alt+C", lambda: window.poll() is not None)
            if window.returncode != 0:
                raise Failure("the program ended with status %s" % window.returncode)
            print("Alt+C closes the window")
        finally:
            set_density(96)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()


def main():
    test = Test(*(os.path.abspath(a) for a in sys.argv[1:4]))
    try:
        test.run()
    except (Failure, subprocess.SubprocessError) as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        subprocess.run(["wineserver", "-k"], capture_output=True)
        test.close()
    print("the window under wine: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
