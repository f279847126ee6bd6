#!/usr/bin/env python3
"""Include circles among the repository's own sources: exits 1 and names each one.

Files that include each other are one kind of circle. The other is between units: a header and
its source (x.h, x.cpp) are one unit, and units that reach each other can neither be read, built
nor tested without the other, so the layering the README describes no longer holds.
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def tracked_sources(root):
    listed = subprocess.run(["git", "ls-files", "*.h", "*.cpp", "*.c"], cwd=root, check=True,
                            capture_output=True, text=True).stdout.split()
    return [path for path in listed if os.path.isfile(os.path.join(root, path))]


def unit_of(path):
    return os.path.splitext(path)[0]


def resolve(including, name, known):
    # As the build finds them: beside the including file first, then from the repository's root.
    for candidate in (os.path.join(os.path.dirname(including), name), name):
        candidate = os.path.normpath(candidate)
        if candidate in known:
            return candidate
    return None


def file_graph(root):
    files = tracked_sources(root)
    known = set(files)
    graph = {}
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            names = INCLUDE.findall(source.read())
        graph[path] = {target for target in (resolve(path, name, known) for name in names) if target}
    return graph


def unit_graph(files):
    """Unit A reaches unit B when a file of A includes B's header, directly or through headers
    that have no source of their own (declarations only: they belong to whoever includes them)."""
    sourced = {unit_of(path) for path in files if not path.endswith(".h")}
    graph = {unit: set() for unit in sourced}
    for path in files:
        unit = unit_of(path)
        if unit not in sourced:
            continue
        seen, todo = set(), list(files[path])
        while todo:
            target = todo.pop()
            if target in seen:
                continue
            seen.add(target)
            reached = unit_of(target)
            if reached in sourced and reached != unit:
                graph[unit].add(reached)
            else:
                todo.extend(files[target])
    return graph


def circles(graph):
    """The strongly connected groups of more than one unit (Tarjan's algorithm, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = file_graph(root)
    found = circles(files) + circles(unit_graph(files))
    for group in found:
        print("include circle: " + " <-> ".join(group))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
