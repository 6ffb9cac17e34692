#!/usr/bin/env python3
# same-picture.py A.ppm B.ppm: whether two screenshots hold the same pixels; prints one line.
import sys

a, b = (open(path, "rb").read() for path in sys.argv[1:3])
differ = sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))
same = differ == 0 and len(a) > 0
print("picture at frame 100: %s" % ("the same" if same else "%d bytes differ" % differ), file=sys.stderr)
sys.exit(0 if same else 1)
