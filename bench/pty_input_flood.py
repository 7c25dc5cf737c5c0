#!/usr/bin/env python3
# Tapstep on a pty whose far end floods it with input as fast as the kernel
# takes it: the bytes a second that still reach the far end (9600 8N1: 960).
#   bench/pty_input_flood.py [build/bin/tapstep]
import os, pty, subprocess, sys, time, select
program = sys.argv[1] if len(sys.argv) > 1 else "build/bin/tapstep"
m, s = pty.openpty()
name = os.ttyname(s)
p = subprocess.Popen([program, "--port", name, "--position", "3"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.set_blocking(m, False)
w0 = time.time()
while time.time() - w0 < 1.0:
    try: os.read(m, 65536)
    except OSError: time.sleep(0.001)
got = 0; t0 = time.time(); junk = b"U" * 4096
while time.time() - t0 < 3:
    r, w, _ = select.select([m], [m], [], 0.01)
    if m in r:
        try: got += len(os.read(m, 65536))
        except OSError: pass
    if m in w:
        try: os.write(m, junk)
        except OSError: pass
print(program, "bytes/s at the far end under an input flood:", got / 3)
p.terminate(); p.wait()
