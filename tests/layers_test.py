#!/usr/bin/env python3
"""Checks that every include points down the layers: store <- adapters <-
services <- widgets <- screens (generated texts sit beside the adapters),
that the screens reach the boxes only through the services, that the
widgets, which only draw, call no service, and that the store (its backup
engine included) and the adapters stay plain C++, without Qt.
Each layer is its own library, but all of them see the whole source folder,
so a header included upward would compile; this test catches it.

Usage: layers_test.py <source folder (src/)>"""
import pathlib
import re
import sys

# What each folder of src/ may include, besides itself. The screens reach
# the records only through the services: never the store itself, nor the
# services' handles on its boxes. The widgets only draw what they are given.
ALLOWED = {
    "store": set(),
    "adapters": {"store"},
    "generated": set(),
    "classes": {"store", "adapters", "generated"},
    "widgets": {"adapters", "generated"},
    "screens": {"adapters", "generated", "classes", "widgets"},
}
# Headers of an allowed layer that these layers may not include all the same.
FORBIDDEN = {
    "screens": {"classes/common/variables.h"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The layers built without Qt, and a Qt header (<QString>, <QtCore/...>).
WITHOUT_QT = {"store", "adapters"}
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q[^>]*)>', re.M)


def main():
    src = pathlib.Path(sys.argv[1])
    faults = []
    for layer, allowed in ALLOWED.items():
        for path in sorted((src / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".inc"):
                continue
            text = path.read_text(encoding="utf-8")
            if layer in WITHOUT_QT:
                for header in QT_INCLUDE.findall(text):
                    faults.append(f"{path.relative_to(src)} includes <{header}>")
            for target in INCLUDE.findall(text):
                top = target.split("/", 1)[0]
                if "/" in target and top in ALLOWED and top != layer and top not in allowed:
                    faults.append(f"{path.relative_to(src)} includes {target}")
                elif target in FORBIDDEN.get(layer, ()):
                    faults.append(f"{path.relative_to(src)} includes {target}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
