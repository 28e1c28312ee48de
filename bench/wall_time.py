#!/usr/bin/env python3
"""Median wall time of a command on a warm cache: runs it --warm times unmeasured, then
--runs times measured, with stdout to /dev/null, and prints the figures as JSON.

  wall_time.py [--runs 5] [--warm 1] -- COMMAND [ARGUMENT...]"""

import argparse
import json
import os
import shutil
import statistics
import sys

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_memory import run_measured  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warm", type=int, default=1)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command or args.runs < 1:
        parser.error("give a command after --, and at least one run")
    program = shutil.which(command[0])
    if program is None:
        sys.exit(f"no program {command[0]}")
    argv = [program] + command[1:]
    for _ in range(args.warm):
        run_measured(argv)
    times = []
    for _ in range(args.runs):
        code, wall, _ = run_measured(argv)
        if code != 0:
            sys.exit(f"{' '.join(command)} exited with {code}")
        times.append(wall)
    print(json.dumps({"median": statistics.median(times), "runs": times}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
