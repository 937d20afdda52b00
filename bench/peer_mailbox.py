#!/usr/bin/env python3
"""The converter a user would write with Python's standard mailbox module:
every *.msg / *.MSG file of FOLDER becomes one message of the mbox OUTPUT,
behind a "From -" line with the file's modification time.

  peer_mailbox.py FOLDER OUTPUT
"""

import mailbox
import os
import sys
import time


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    folder, output = argv[1], argv[2]
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".msg"))
    box = mailbox.mbox(output)
    box.lock()
    try:
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                message = mailbox.mboxMessage(f.read())
            message.set_from("-", time.gmtime(os.stat(path).st_mtime))
            box.add(message)
        box.flush()
    finally:
        box.unlock()
        box.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
