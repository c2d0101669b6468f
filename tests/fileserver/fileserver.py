#!/usr/bin/python3
"""A file server for the tests: shares that Wine reaches as \\\\servidor\\<share>
and as a mapped drive letter, each on (with a latency per operation) or off
(every operation waits, then fails as a host that is down). A local FUSE file
system: nothing here touches any network.

    fileserver.py up STATE      mounts STATE/mount in the background, makes the
                                shares and Wine's links to them; returns once mounted
    fileserver.py down STATE    stops the server; it unmounts on its way out
    fileserver.py serve STATE   the server itself, in the foreground

STATE/backing/<share> holds each share's files. STATE/control/<share> holds
its state, read at every operation, so that a test may switch it at any time:
"on <ms>", "off <ms>" or "hold on|off <ms>". Held, an operation asked by a
thread other than its process's first waits until the state is switched, then
is answered as the new state says; the others are answered meanwhile as the
rest of the state says. A test thus decides when the file test of a launcher,
which runs on a thread of its own, is answered, whatever the load of the
machine. A process's first thread is not held: there Wine looks at every drive
when a process starts, and the wineserver, which serves every Wine process and
opens files for them, has no other; holding either would stop the program or
Wine. STATE/counts/<share> holds how many operations the share has been asked
since the server started; a test reads it before and after a run.
STATE/waiting/<share> holds how many of them wait for their answer now. The
server ends by itself after --lifetime seconds (an interrupted test run leaves
no mount behind for long) and unmounts on exit.

Needs /dev/fuse, root and Debian's python3-fusepy (module fusepy, for
/usr/bin/python3). Exit status 77 from "up" means it cannot run here.
"""

import argparse
import errno
import os
import signal
import subprocess
import sys
import threading
import time

SERVER = "servidor"
# share: its state at start-up
SHARES = {
    "modulos": "on 0",
    "cinco": "on 5",
    "lento": "on 50",
    "morto": "off 400",
    "rede": "on 0",
}
# Drive letters mapped to shares, as network drives. Wine looks at every drive
# when a process starts, so a drive stays on unless a test switches it off.
MAPPED_DRIVES = {"m:": "modulos", "n:": "rede"}
LIFETIME = 3600  # seconds
WINE = "/usr/lib/wine/wine64"


def paths(state):
    return {
        "mount": os.path.join(state, "mount"),
        "backing": os.path.join(state, "backing"),
        "control": os.path.join(state, "control"),
        "counts": os.path.join(state, "counts"),
        "waiting": os.path.join(state, "waiting"),
        "pid": os.path.join(state, "server.pid"),
        "log": os.path.join(state, "server.log"),
    }


def write_atomically(name, text):
    temporary = name + ".tmp"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, name)


def serve(state, lifetime):
    from fusepy import FUSE, FuseOSError, Operations, fuse_get_context

    p = paths(state)

    class Shares(Operations):
        def __init__(self):
            self.mutex = threading.Lock()
            self.counts = {share: 0 for share in os.listdir(p["backing"])}
            self.waiting = dict.fromkeys(self.counts, 0)

        # The share a path lies on, and the path in its backing folder.
        def _resolve(self, path):
            parts = path.strip("/").split("/", 1)
            share = parts[0]
            if share not in self.counts:
                raise FuseOSError(errno.ENOENT)
            return share, os.path.join(p["backing"], path.lstrip("/"))

        # ["on" or "off", milliseconds], after "hold" when held.
        def _state(self, share):
            try:
                with open(os.path.join(p["control"], share)) as f:
                    state = f.read().split()
            except OSError:
                state = []
            held = state[:1] == ["hold"]
            if len(state) == 2 + held and state[held] in ("on", "off") and state[held + 1].isdigit():
                return state
            return ["off", "0"]

        # FUSE names the thread that asks; its process's first thread has the
        # process's own number.
        @staticmethod
        def _asked_by_a_later_thread():
            thread = fuse_get_context()[2]
            try:
                with open("/proc/%d/status" % thread) as f:
                    status = dict(line.split(":", 1) for line in f if ":" in line)
                return int(status["Tgid"]) != thread
            except (OSError, KeyError, ValueError):
                return False

        def _waiting(self, share, change):
            with self.mutex:
                self.waiting[share] += change
                write_atomically(os.path.join(p["waiting"], share), "%d\n" % self.waiting[share])

        # Every operation on a share is one request to the server: counted,
        # then delayed, or refused after the wait when the server is off; held
        # while the share is held, if asked by a later thread.
        def _request(self, path):
            share, real = self._resolve(path)
            with self.mutex:
                self.counts[share] += 1
                write_atomically(os.path.join(p["counts"], share), "%d\n" % self.counts[share])
            self._waiting(share, +1)
            try:
                state = self._state(share)
                if state[0] == "hold" and self._asked_by_a_later_thread():
                    while state[0] == "hold":
                        time.sleep(0.01)
                        state = self._state(share)
                mode, milliseconds = state[-2:]
                time.sleep(int(milliseconds) / 1000.0)
                if mode != "on":
                    raise FuseOSError(errno.EHOSTDOWN)
                return real
            finally:
                self._waiting(share, -1)

        def _call(self, function, *args):
            try:
                return function(*args)
            except OSError as e:
                raise FuseOSError(e.errno)

        def getattr(self, path, fh=None):
            if path == "/":
                st = os.lstat(p["backing"])
            else:
                st = self._call(os.lstat, self._request(path))
            keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")
            return {key: getattr(st, key) for key in keys}

        def readdir(self, path, fh):
            if path == "/":
                return [".", ".."] + sorted(self.counts)
            return [".", ".."] + self._call(os.listdir, self._request(path))

        def access(self, path, mode):
            if path != "/" and not os.access(self._request(path), mode):
                raise FuseOSError(errno.EACCES)

        def statfs(self, path):
            st = os.statvfs(p["backing"])
            keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                    "f_frsize", "f_namemax")
            return {key: getattr(st, key) for key in keys}

        def open(self, path, flags):
            return self._call(os.open, self._request(path), flags)

        def create(self, path, mode, fi=None):
            return self._call(os.open, self._request(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

        def read(self, path, size, offset, fh):
            self._request(path)
            return self._call(os.pread, fh, size, offset)

        def write(self, path, data, offset, fh):
            self._request(path)
            return self._call(os.pwrite, fh, data, offset)

        def truncate(self, path, length, fh=None):
            self._call(os.truncate, self._request(path), length)

        def flush(self, path, fh):
            return 0

        def fsync(self, path, datasync, fh):
            self._request(path)
            return self._call(os.fsync, fh)

        def release(self, path, fh):
            # Closing never waits for the server: the handle is the client's.
            os.close(fh)
            return 0

        def unlink(self, path):
            self._call(os.unlink, self._request(path))

        def mkdir(self, path, mode):
            self._call(os.mkdir, self._request(path), mode)

        def rmdir(self, path):
            self._call(os.rmdir, self._request(path))

        def rename(self, old, new):
            self._call(os.rename, self._request(old), self._request(new))

        def chmod(self, path, mode):
            self._call(os.chmod, self._request(path), mode)

        def chown(self, path, uid, gid):
            self._call(os.chown, self._request(path), uid, gid)

        def utimens(self, path, times=None):
            self._call(os.utime, self._request(path), times)

    operations = Shares()
    # Bounded: whatever happens to the test run, the mount goes after a while.
    timer = threading.Timer(lifetime, lambda: subprocess.run(["fusermount", "-u", "-z", p["mount"]]))
    timer.daemon = True
    timer.start()
    # No caching in the kernel: every lookup reaches the server, as over a
    # network with no cache of its own.
    FUSE(operations, p["mount"], foreground=True, nothreads=False, allow_other=True, attr_timeout=0,
         entry_timeout=0, negative_timeout=0, fsname="servidor")
    print("lookups per share:", operations.counts, flush=True)


def wine_prefix():
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not os.path.isdir(os.path.join(prefix, "dosdevices")):
        sys.exit("fileserver: WINEPREFIX names no Wine prefix; run inside scripts/with-wine.sh")
    return prefix


def link(target, name):
    if os.path.islink(name) or os.path.exists(name):
        os.remove(name)
    os.symlink(target, name)


def wine_quiet(*args):
    # Wine's helpers live on: they must not hold ctest's output open.
    subprocess.run(list(args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def up(state, lifetime):
    if not os.path.exists("/dev/fuse") or os.geteuid() != 0:
        print("fileserver: needs /dev/fuse and root; skipped", file=sys.stderr)
        return 77
    prefix = wine_prefix()
    down(state)
    p = paths(state)
    for key in ("mount", "backing", "control", "counts", "waiting"):
        os.makedirs(p[key], exist_ok=True)
    for share, initial in SHARES.items():
        os.makedirs(os.path.join(p["backing"], share), exist_ok=True)
        write_atomically(os.path.join(p["control"], share), initial + "\n")
        write_atomically(os.path.join(p["counts"], share), "0\n")
        write_atomically(os.path.join(p["waiting"], share), "0\n")
    log = open(p["log"], "w")
    server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", state, "--lifetime",
                               str(lifetime)], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                              start_new_session=True)
    write_atomically(p["pid"], "%d\n" % server.pid)
    for _ in range(200):
        if os.path.ismount(p["mount"]):
            break
        if server.poll() is not None:
            print(open(p["log"]).read(), file=sys.stderr)
            return 1
        time.sleep(0.05)
    else:
        print("fileserver: not mounted after 10 s", file=sys.stderr)
        return 1

    dosdevices = os.path.join(prefix, "dosdevices")
    unc = os.path.join(dosdevices, "unc", SERVER)
    os.makedirs(unc, exist_ok=True)
    for share in SHARES:
        link(os.path.join(p["mount"], share), os.path.join(unc, share))
    for letter, share in MAPPED_DRIVES.items():
        link(os.path.join(p["mount"], share), os.path.join(dosdevices, letter))
        wine_quiet(WINE, "reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", letter, "/t", "REG_SZ", "/d",
                   "network", "/f")
    # Wine takes a drive's type from its registry when its mount manager
    # starts, so the wineserver starts afresh, before anything else runs.
    wine_quiet("wineserver", "-k")
    wine_quiet("wineserver", "-w")
    wine_quiet("wineserver", "-p")
    print("fileserver: \\\\%s\\{%s} and %s on %s" % (SERVER, ",".join(SHARES), ",".join(MAPPED_DRIVES), p["mount"]))
    return 0


def down(state):
    p = paths(state)
    try:
        pid = int(open(p["pid"]).read())
    except (OSError, ValueError):
        pid = None
    if pid:
        try:
            os.kill(pid, signal.SIGTERM)
            for _ in range(100):
                os.kill(pid, 0)
                time.sleep(0.05)
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.remove(p["pid"])
    if os.path.ismount(p["mount"]):
        subprocess.run(["fusermount", "-u", "-z", p["mount"]])
    if os.path.exists(p["log"]):
        sys.stdout.write(open(p["log"]).read())
    return 1 if os.path.ismount(p["mount"]) else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["up", "down", "serve"])
    parser.add_argument("state")
    parser.add_argument("--lifetime", type=int, default=LIFETIME)
    args = parser.parse_args()
    state = os.path.abspath(args.state)
    if args.command == "serve":
        serve(state, args.lifetime)
        return 0
    if args.command == "up":
        return up(state, args.lifetime)
    return down(state)


if __name__ == "__main__":
    sys.exit(main())
