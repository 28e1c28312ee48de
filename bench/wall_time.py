#!/usr/bin/env python3
"""Median wall time of a command on a warm cache: runs it --warm times unmeasured, then
--runs times measured, with stdout to /dev/null, and prints the figures as JSON.

  wall_time.py [--runs 5] [--warm 1] -- COMMAND [ARGUMENT...]
  wall_time.py --interleaved [--runs 5] [--warm 1] -- COMMAND... -- COMMAND... [-- ...]

With --interleaved, several commands (each after its own --) are run in turn, one run of
each per round, so that a busy spell of the machine falls on all of them alike; it prints a
JSON list with the figures of each command in the order given."""

import argparse
import json
import os
import shutil
import statistics
import sys

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_memory import run_measured  # noqa: E402


def measure(commands, runs, warm):
    """The median and runs of each command, run in turn runs times after warm rounds."""
    argvs = []
    for command in commands:
        program = shutil.which(command[0])
        if program is None:
            sys.exit(f"no program {command[0]}")
        argvs.append([program] + command[1:])
    for _ in range(warm):
        for argv in argvs:
            run_measured(argv)
    times = [[] for _ in argvs]
    for _ in range(runs):
        for argv, command, own in zip(argvs, commands, times):
            code, wall, _ = run_measured(argv)
            if code != 0:
                sys.exit(f"{' '.join(command)} exited with {code}")
            own.append(wall)
    return [{"median": statistics.median(own), "runs": own} for own in times]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warm", type=int, default=1)
    parser.add_argument("--interleaved", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    commands = [[]]
    for word in args.command:
        if word == "--":
            if commands[-1]:
                commands.append([])
            continue
        commands[-1].append(word)
    commands = [command for command in commands if command]
    if not commands or args.runs < 1 or (len(commands) > 1 and not args.interleaved):
        parser.error("give a command after -- (several, each after its own --, with --interleaved), "
                     "and at least one run")
    figures = measure(commands, args.runs, args.warm)
    print(json.dumps(figures if args.interleaved else figures[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
