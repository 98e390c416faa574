#!/usr/bin/env python3
"""Fails when two modules of a source tree depend on each other, directly or through a cycle.

A module is a source file and its header of the same name (x/y.cpp with x/y.hpp); a header
without a source file, or a source file without a header, is a module of its own. Module A
depends on module B when a file of A includes a header of B ("#include "x/b.hpp"", found from
the tree's root or from the including file's folder). Includes that name no file of the tree
are the system's and are not followed.

    check-module-cycles.py SRC_DIR

Prints every cycle found, one line each, and exits with 1; prints nothing and exits with 0
when there is none.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".cpp", ".cc", ".cxx")
HEADERS = (".hpp", ".h", ".hh", ".hxx")


def module_files(root):
    """The tree's files as {path relative to root: module}, the module being the path without
    its extension."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            stem, ext = os.path.splitext(name)
            if ext in SOURCES or ext in HEADERS:
                path = os.path.relpath(os.path.join(folder, name), root)
                files[path.replace(os.sep, "/")] = os.path.splitext(path)[0].replace(os.sep, "/")
    return files


def includes_of(root, path, files):
    """The files of the tree that `path` includes."""
    found = []
    here = os.path.dirname(path)
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            for candidate in (name, os.path.normpath(os.path.join(here, name)).replace(os.sep, "/")):
                if candidate in files:
                    found.append(candidate)
                    break
    return found


def dependencies(root):
    """{module: set of the modules it depends on}."""
    files = module_files(root)
    deps = {module: set() for module in files.values()}
    for path, module in files.items():
        for included in includes_of(root, path, files):
            if files[included] != module:
                deps[module].add(files[included])
    return deps


def cycles(deps):
    """The strongly connected components of more than one module (Tarjan's algorithm, without
    recursion), each as a cycle through all of its modules where one is found, else sorted."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for start in sorted(deps):
        if start in index:
            continue
        work = [(start, iter(sorted(deps[start])))]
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
                    work.append((nxt, iter(sorted(deps[nxt]))))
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
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return [path_through(sorted(c), deps) for c in sorted(components)]


def path_through(component, deps):
    """The shortest cycle from the component's first module back to it (a breadth-first search
    within the component); every component of more than one module holds one."""
    members = set(component)
    first = component[0]
    came_from = {first: None}
    queue = [first]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(deps[node] & members):
            if nxt == first:
                path = [node]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [first]
            if nxt not in came_from:
                came_from[nxt] = node
                queue.append(nxt)
    return component


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print("usage: check-module-cycles.py SRC_DIR", file=sys.stderr)
        return 2
    found = cycles(dependencies(argv[1]))
    for cycle in found:
        print("modules that depend on each other: " + " -> ".join(cycle), file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
