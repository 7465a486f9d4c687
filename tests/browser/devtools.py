"""A headless Chromium of its own, driven through the DevTools protocol over
the pipe that --remote-debugging-pipe opens (file descriptors 3 and 4: JSON
messages, each ended by a NUL byte), so that no port is opened.

Every wait has a deadline and ends on a state: an answer, an event, or a
value the page reports.
"""
import base64
import json
import os
import queue
import shutil
import subprocess
import threading
import time

DEADLINE = 90  # seconds, for any one answer or state


class BrowserError(Exception):
    pass


def chromium_program():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise BrowserError("no chromium on PATH")


class Browser:
    """A browser with one page, in its own profile under workdir."""

    def __init__(self, workdir):
        self.workdir = workdir
        profile = os.path.join(workdir, "profile")
        os.makedirs(profile, exist_ok=True)
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [chromium_program(), "--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "--window-size=1200,900", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # the sandbox refuses to run as root

        def pipes_as_3_and_4():
            a, b = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.log_path = os.path.join(workdir, "chromium.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=log, close_fds=False,
                                            preexec_fn=pipes_as_3_and_4)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._answers = {}
        self._events = queue.Queue()
        self._lock = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.events = []  # every event of the page, in order
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")

    def _read(self):
        buffered = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                with self._lock:
                    self._answers[None] = "closed"
                    self._lock.notify_all()
                return
            buffered += chunk
            while b"\0" in buffered:
                message, buffered = buffered.split(b"\0", 1)
                data = json.loads(message)
                if "id" in data:
                    with self._lock:
                        self._answers[data["id"]] = data
                        self._lock.notify_all()
                else:
                    self._events.put(data)

    def call(self, method, params=None):
        """Sends a command to the page (or the browser before it has one)
        and returns its result."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + DEADLINE
        with self._lock:
            while self._next_id not in self._answers:
                left = deadline - time.monotonic()
                if left <= 0 or None in self._answers:
                    raise BrowserError("no answer to " + method)
                self._lock.wait(left)
            answer = self._answers.pop(self._next_id)
        if "error" in answer:
            raise BrowserError(method + ": " + json.dumps(answer["error"]))
        return answer.get("result", {})

    def _take_events(self, timeout):
        try:
            self.events.append(self._events.get(timeout=timeout))
        except queue.Empty:
            pass
        while True:
            try:
                self.events.append(self._events.get_nowait())
            except queue.Empty:
                return

    def wait_event(self, method, since=0):
        """The first event named method from events[since:] on."""
        deadline = time.monotonic() + DEADLINE
        while True:
            for event in self.events[since:]:
                if event.get("method") == method:
                    return event
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no event " + method)
            self._take_events(min(left, 1.0))

    def open(self, path):
        """Opens a file and returns once its load event has come."""
        since = len(self.events)
        self.call("Page.navigate", {"url": "file://" + os.path.abspath(path)})
        self.wait_event("Page.loadEventFired", since)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, wanted):
        """Polls expression until it gives wanted; returns what it gave last."""
        deadline = time.monotonic() + DEADLINE
        while True:
            value = self.evaluate(expression)
            if value == wanted or time.monotonic() > deadline:
                return value
            self._take_events(0.05)

    def errors(self):
        """Console errors, uncaught exceptions and dialogs the page opened."""
        self._take_events(0)
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params["exceptionDetails"]))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console: " + json.dumps(params.get("args")))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append("log: " + params["entry"].get("text", ""))
            elif method == "Page.javascriptDialogOpening":
                found.append("dialog: " + params.get("message", ""))
        return found

    def type_text(self, text):
        """Types text into the focused element, a character at a time."""
        for character in text:
            self.call("Input.insertText", {"text": character})

    def click(self, selector):
        """A mouse click at the middle of the element."""
        box = self.evaluate(
            "(function(){var r=document.querySelector(%s).getBoundingClientRect();"
            "return [r.left+r.width/2, r.top+r.height/2];})()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1],
                                                   "button": "left", "clickCount": 1})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False})
        with open(path, "wb") as f:
            f.write(base64.b64decode(data["data"]))

    def print_to_pdf(self, path):
        data = self.call("Page.printToPDF", {"preferCSSPageSize": True, "printBackground": True})
        with open(path, "wb") as f:
            f.write(base64.b64decode(data["data"]))

    def close(self):
        try:
            self.session = None
            self.call("Browser.close")
        except BrowserError:
            pass
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
