#!/usr/bin/env python3
"""Doxygen's view of our headers (its INPUT_FILTER): their // comments are the documentation.

A comment on lines of its own becomes ///, and one after a declaration on its line ///<.
A comment over several one-line declarations (outportb and inportb, `tx, ty, bx, by`) is
written once for them all, as in the header: they become one member group, which Doxygen
gives the comment to every member of (DISTRIBUTE_GROUP_DOC)."""
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?!/)\s?(.*)$")
TRAILING = re.compile(r"^([^\"/]*[;,{])\s*//(?!/)\s?(.*)$")


def text(comment):
    """The comment as Doxygen should show it: plain text, so a backslash or an @ is no command."""
    return comment.replace("\\", "\\\\").replace("@", "\\@")


def one_line_declaration(line):
    s = line.strip()
    if s.startswith(("}", "#", "//")) or s.count("(") != s.count(")") or TRAILING.match(line):
        return False
    return s.endswith(";") or (s.endswith("}") and "{" in s)


def several_names(line):
    """int a, b, c; (not the commas of a call or of a parameter list)."""
    return "," in re.sub(r"\(.*\)|\{.*\}", "", line)


def main(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        m = COMMENT.match(lines[i])
        if not m:
            t = TRAILING.match(lines[i])
            if t and several_names(t.group(1)):
                # One comment for all the names of the declaration.
                indent = re.match(r"\s*", lines[i]).group(0)
                out.extend([f"{indent}/// {text(t.group(2))}", f"{indent}///@{{", t.group(1), f"{indent}///@}}"])
            else:
                out.append(f"{t.group(1)}  ///< {text(t.group(2))}" if t else lines[i])
            i += 1
            continue
        while i < len(lines) and COMMENT.match(lines[i]):
            m = COMMENT.match(lines[i])
            out.append(f"{m.group(1)}/// {text(m.group(2))}")
            i += 1
        j = i
        while j < len(lines) and one_line_declaration(lines[j]):
            j += 1
        if j - i > 1 or (j - i == 1 and several_names(lines[i])):
            indent = re.match(r"\s*", lines[i]).group(0)
            out.append(f"{indent}///@{{")
            out.extend(lines[i:j])
            out.append(f"{indent}///@}}")
            i = j
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
