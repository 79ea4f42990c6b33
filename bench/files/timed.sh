# Sourced by the files benchmarks. timed CMD...: prints "wall cpu" seconds of one run of CMD, its
# output thrown away (cpu = user + system of the child).
timed() {
    python3 - "$@" <<'PY'
import os, subprocess, sys, time
before = os.times()
t0 = time.perf_counter()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
wall = time.perf_counter() - t0
after = os.times()
print(f"{wall:.4f} {(after.children_user - before.children_user) + (after.children_system - before.children_system):.3f}")
PY
}
