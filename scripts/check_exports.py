#!/usr/bin/python3
"""Lists what a public header declares at namespace scope without its
library's export macro: class and struct definitions, free function
declarations and extern variables. Every library is built with hidden
visibility, so such a name links inside the project but not from a user's
program. Class templates count too (their instantiations' type information
stays one per process); specialisations, inline, constexpr and template
functions are not listed.

    check_exports.py SOURCE_DIR

Exit status 1 with one line per missing macro, 0 when there is none.
"""
import glob
import os
import re
import sys

SKIPPED_STARTS = ('class ', 'struct ', 'enum ', 'union ', 'using ', 'typedef ', 'namespace ',
                  'template', 'return', 'static_assert', 'extern ', 'friend ', 'public:',
                  'private:', 'protected:', 'constexpr ', 'inline ', 'static ', '#', '//', '}', '{')


def terminator(text):
    """Index of the first ';' or '{' outside parentheses and brackets, or -1."""
    depth = 0
    for i, ch in enumerate(text):
        if ch in '([':
            depth += 1
        elif ch in ')]':
            depth -= 1
        elif ch in ';{' and depth == 0:
            return i
    return -1


def missing(path, macro):
    lines = open(path, encoding='utf-8').read().split('\n')
    after_template = False
    for number, line in enumerate(lines, 1):
        in_macro = number > 1 and lines[number - 2].endswith('\\')
        if in_macro or macro in line:
            after_template = False
            continue
        kind = None
        cls = re.match(r'^(class|struct) [A-Za-z_]\w*\b(.*)$', line)
        if cls and not re.match(r'\s*[;<]', cls.group(2)):
            kind = cls.group(1)
        elif re.match(r'^extern (?!"C")', line):
            kind = 'variable'
        elif (re.match(r'^(\[\[|[A-Za-z_])', line) and not line.startswith(SKIPPED_STARTS)
              and not re.match(r'^[A-Z][A-Z0-9_]*\(', line)  # a macro such as VCL_ENUM(...)
              and not after_template and '(' in line):
            text = '\n'.join(lines[number - 1:number + 15])
            end = terminator(text)
            if end >= 0 and text[end] == ';' and '=' not in text[:end].split('(')[0]:
                kind = 'function'
        if kind:
            yield number, kind, line.strip()
        after_template = line.startswith('template')


def main():
    root = sys.argv[1]
    headers = sorted(h for pattern in ('platform/*/include/*/*.h', 'platform/*/*/include/*/*.h',
                                       'runtime/include/*/*.h', 'design/include/*/*.h')
                     for h in glob.glob(os.path.join(root, pattern)))
    found = 0
    for path in headers:
        lib = os.path.basename(os.path.dirname(path))
        macro = lib.upper() + '_EXPORT'
        for number, kind, text in missing(path, macro):
            print(f'{os.path.relpath(path, root)}:{number}: {kind} without {macro}: {text}')
            found += 1
    if not headers:
        print(f'check_exports.py: no public headers under {root}')
        return 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
