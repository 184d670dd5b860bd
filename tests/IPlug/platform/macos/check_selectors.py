#!/usr/bin/python3
"""Every Objective-C method the macOS layer implements must be one that something declares.

    check_selectors.py <applelayer folder> <layer folder>

WebKit and AppKit call most of the layer's methods through optional protocol
methods; one spelled differently from the framework's (an old selector, a
missing part) compiles without a word and is simply never called. So every
method an @implementation of a .mm defines must be declared by our Apple
interface headers (applelayer/: the frameworks' protocols and classes) or by
the layer's own interfaces (its headers and the .mm's class extensions).
Prints each method that is not, and exits 1 when there is one.
"""
import glob
import os
import re
import sys


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def drop_parens(text):
    """Removes every balanced (...) group."""
    out, depth = [], 0
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth = max(depth - 1, 0)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def selector_of(declaration):
    """The selector of a method declaration from after its return type."""
    body = drop_parens(declaration)
    parts = re.findall(r"(\w+)\s*:", body)
    if parts:
        return "".join(p + ":" for p in parts)
    m = re.match(r"\s*(\w+)", body)
    return m.group(1) if m else None


def methods(text, stop):
    """Selectors of the method declarations (stop=';') or definitions (stop='{') in text."""
    found = []
    for m in re.finditer(r"^\s*[-+]\s*\(", text, flags=re.M):
        i, depth = m.end() - 1, 0
        while i < len(text):  # skip the return type
            depth += text[i] == "("
            depth -= text[i] == ")"
            i += 1
            if depth == 0:
                break
        end = i
        while end < len(text) and text[end] not in stop:
            end += 1
        sel = selector_of(text[i:end])
        if sel:
            found.append(sel)
    return found


def properties(text):
    """Getter and setter selectors of the @property declarations in text."""
    found = []
    for m in re.finditer(r"@property\s*(\([^)]*\))?([^;]*);", text):
        attrs = m.group(1) or ""
        name = re.findall(r"(\w+)\s*$", drop_parens(m.group(2)).strip())
        if not name:
            continue
        name = name[0]
        getter = re.search(r"getter\s*=\s*(\w+)", attrs)
        found.append(getter.group(1) if getter else name)
        if "readonly" not in attrs:
            found.append("set" + name[0].upper() + name[1:] + ":")
    return found


def interface_blocks(text):
    return re.findall(r"@(?:interface|protocol)\b.*?@end", text, flags=re.S)


def implementation_blocks(text):
    return re.findall(r"@implementation\b.*?@end", text, flags=re.S)


def main():
    apple, layer = sys.argv[1], sys.argv[2]
    declared = set()
    headers = glob.glob(os.path.join(apple, "**", "*.h"), recursive=True) + glob.glob(os.path.join(layer, "*.h"))
    sources = sorted(glob.glob(os.path.join(layer, "*.mm")))
    for path in headers + sources:
        text = strip_comments(open(path).read())
        for block in interface_blocks(text):
            declared.update(methods(block, ";"))
            declared.update(properties(block))
    # NSObject's own life cycle, which every class may override.
    declared.update({"dealloc", "init"})

    missing = []
    count = 0
    for path in sources:
        text = strip_comments(open(path).read())
        for block in implementation_blocks(text):
            for sel in methods(block, "{"):
                count += 1
                if sel not in declared:
                    missing.append(f"{os.path.basename(path)}: {sel}")
    for m in missing:
        print("implemented but declared nowhere:", m)
    print(f"{count} methods checked, {len(missing)} undeclared")
    return 1 if missing or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
