#!/usr/bin/env python3
"""Every tool in the build's bin folder answers --help and -h with its usage
on standard output and exit status 0. The desk program (which has its own
test) and the test programs (listed by the build) are left out; so is
anything that is no executable file."""
import os
import subprocess
import sys
import tempfile

# These must be there: an empty or misplaced folder may not pass.
EXPECTED = {"ordavo-central", "ordavo-box", "ordavo-bench", "readme-shots"}


def main():
    bindir, tests_list = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(tests_list) as f:
        left_out = {"ordavo"} | set(f.read().split())
    tools = sorted(
        name for name in os.listdir(bindir)
        if name not in left_out
        and os.path.isfile(os.path.join(bindir, name))
        and os.access(os.path.join(bindir, name), os.X_OK))
    missing = EXPECTED - set(tools)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    passed, failed = 0, []
    # A tool that took the flag for a name writes nothing into the tree.
    with tempfile.TemporaryDirectory() as cwd:
        for tool in tools:
            for flag in ("--help", "-h"):
                try:
                    r = subprocess.run([os.path.join(bindir, tool), flag], cwd=cwd, env=env,
                                       capture_output=True, text=True, timeout=60,
                                       stdin=subprocess.DEVNULL)
                except subprocess.TimeoutExpired:
                    failed.append(f"{tool} {flag}: still running after 60 s")
                    continue
                if r.returncode != 0:
                    failed.append(f"{tool} {flag}: exit status {r.returncode}: {r.stderr.strip()[:200]}")
                elif "usage" not in r.stdout.lower() or tool not in r.stdout:
                    failed.append(f"{tool} {flag}: no usage naming the tool on standard output")
                elif os.listdir(cwd):
                    failed.append(f"{tool} {flag}: wrote {os.listdir(cwd)}")
                else:
                    passed += 1
    for name in sorted(missing):
        failed.append(f"{name}: not in {bindir}")
    for line in failed:
        print("FAILED:", line)
    print(f"tools: {', '.join(tools)}")
    print(f"{passed} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
