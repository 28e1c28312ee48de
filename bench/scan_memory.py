#!/usr/bin/env python3
"""Peak memory of the command-line scan: runs `CLI scan --json IMAGE > /dev/null` once per
image, each in its own child process, and prints the child's maximum resident set size
(ru_maxrss from wait4, so one run's figure is not mixed with another's)."""

import argparse
import os
import sys
import time

DEFAULT_CLI = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "build", "default",
                           "salvexa-vantro-cli")


def run_measured(argv, stdout_path=os.devnull):
    """Runs argv with stdout to stdout_path; returns (exit status, wall seconds, max RSS in KiB)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    return os.waitstatus_to_exitcode(status), wall, usage.ru_maxrss


def scan_peak_kib(cli, image):
    """Max RSS in KiB of one JSON scan of image; raises when the scan does not succeed."""
    code, _, peak = run_measured([os.path.abspath(cli), "scan", "--json", image])
    if code != 0:
        raise RuntimeError(f"{cli} scan --json {image} exited with {code}")
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", default=os.environ.get("SV_CLI", DEFAULT_CLI),
                        help="salvexa-vantro-cli to run (default $SV_CLI or build/default/salvexa-vantro-cli)")
    parser.add_argument("--limit-mib", type=float, help="report whether each peak stays below this")
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if not os.access(cli, os.X_OK):
        sys.exit(f"no CLI at {cli}: build it with `cmake --preset default && cmake --build --preset default`"
                 " or pass --cli / set SV_CLI")
    held = True
    for image in args.images:
        peak = scan_peak_kib(cli, image)
        line = f"{image}: peak memory {peak / 1024:.1f} MiB ({peak} KiB)"
        if args.limit_mib is not None:
            ok = peak / 1024 < args.limit_mib
            held = held and ok
            line += f", target < {args.limit_mib:g} MiB: {'holds' if ok else 'MISSED'}"
        print(line)
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
