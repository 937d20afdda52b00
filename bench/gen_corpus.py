#!/usr/bin/env python3
"""Writes the benchmark's message folders, the same bytes on every run.

  gen_corpus.py messages DIR COUNT     COUNT typical messages of 2 to 10 KB
  gen_corpus.py big DIR [SCALE]        a few large messages, mostly base64 lines

Messages have CRLF line ends, a header block, a blank line and a body; some
body lines begin with "From " or ">From ". Names are seven characters and a
".MSG" or ".msg" extension, as the mail client wrote them; modification times
are spread over 1996 to 2004. Message i is the same in every folder, so a
folder of N messages is the first N of a larger one.
"""

import base64
import os
import random
import sys

SEED = 19961004
NAME_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at "
         "which but have an they you were her she there been one all we their has would when "
         "what if more no out so said up its about into than them can only other new some could "
         "time these two may then do first any my now such like our over man me even most made "
         "after also did many before must through back years where much your way well down "
         "should because each just those people mister how too little state good very make world "
         "still own see men work long get here between both life being under never day same "
         "another know while last might us great old year off come since against go came right "
         "used take three states himself few house use during without again place american "
         "around however home small found mrs thought went say part once general high upon "
         "school every does got united left number course war until always away something fact "
         "though water less public put think almost hand enough far took head yet government "
         "system better set told nothing night end why called didn't eyes find going look asked "
         "later knew point next program city business give group toward young days let room "
         "president side social given present several order national possible rather second "
         "face per among form important often things looked early white case john become large "
         "big need four within felt children along saw best church ever least power development "
         "light seemed family interest want members mind country area others done turned "
         "modem disk drive warp desktop folder printer driver netscape fixpack kernel").split()
FIRST = "Anna Bert Carla Dieter Eva Frank Gerda Hans Ines Jan Karin Lutz Maria Nils Olga Paul".split()
LAST = "Adler Bauer Claussen Dorn Eckert Fischer Gruber Hahn Iser Jung Kraus Lang Maier Neumann".split()
HOSTS = "example.net mail.example.org os2.example.com news.example.de ibm.example.com".split()
DAYS = "Mon Tue Wed Thu Fri Sat Sun".split()
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()

FIRST_TIME = 820454400   # 1996-01-01 UTC
LAST_TIME = 1104451200   # 2004-12-31 UTC


def message_rng(index):
    return random.Random(SEED * 1000003 + index)


def name_for(index):
    """A unique seven-character base name and an extension in either case."""
    rng = message_rng(index)
    # Multiplying by a number prime to 36 maps indexes one-to-one onto names
    # that do not look sequential.
    value = (index * 1_000_000_007 + 12345) % len(NAME_CHARS) ** 7
    chars = []
    for _ in range(7):
        chars.append(NAME_CHARS[value % len(NAME_CHARS)])
        value //= len(NAME_CHARS)
    base = "".join(chars)
    extension = ".MSG" if rng.random() < 0.7 else ".msg"
    return base + extension


def mtime_for(index):
    return message_rng(index).randrange(FIRST_TIME, LAST_TIME)


def address(rng):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    return f"{first} {last} <{first.lower()}.{last.lower()}@{rng.choice(HOSTS)}>"


def sentence_line(rng, width):
    words = []
    length = 0
    while length < width:
        word = rng.choice(WORDS)
        words.append(word)
        length += len(word) + 1
    return " ".join(words)


def header_lines(rng, index, when):
    t = rng.randrange(0, 86400)
    date = (f"Date: {DAYS[rng.randrange(7)]}, {rng.randrange(1, 29)} {MONTHS[rng.randrange(12)]} "
            f"{1996 + (when - FIRST_TIME) // 31557600} {t // 3600:02d}:{t // 60 % 60:02d}:{t % 60:02d} +0100")
    return [
        f"Received: from {rng.choice(HOSTS)} by {rng.choice(HOSTS)} with SMTP id {rng.getrandbits(40):010x}",
        f"Message-ID: <{index}.{rng.getrandbits(32):08x}@{rng.choice(HOSTS)}>",
        f"From: {address(rng)}",
        f"To: {address(rng)}",
        f"Subject: {sentence_line(rng, rng.randrange(12, 50)).capitalize()}",
        date,
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=iso-8859-1",
        "X-Mailer: PMMail 2.00.1500 for OS/2 Warp 4.05",
    ]


def typical_message(index):
    rng = message_rng(index)
    rng.random()  # the draw name_for uses
    target = rng.randrange(2048, 10240)
    lines = header_lines(rng, index, mtime_for(index)) + [""]
    size = sum(len(line) + 2 for line in lines)
    while size < target:
        roll = rng.random()
        # About two messages in five have a line that a mailbox reader would
        # take for a separator ("From ") or an escaped one (">From ").
        if roll < 0.003:
            line = "From " + sentence_line(rng, rng.randrange(20, 60))
        elif roll < 0.0045:
            line = ">" * rng.randrange(1, 3) + "From " + sentence_line(rng, rng.randrange(20, 60))
        elif roll < 0.10:
            line = ""
        elif roll < 0.20:
            line = "> " + sentence_line(rng, rng.randrange(30, 70))
        else:
            line = sentence_line(rng, rng.randrange(40, 74))
        lines.append(line)
        size += len(line) + 2
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def write_message(folder, index, data):
    path = os.path.join(folder, name_for(index))
    with open(path, "wb") as f:
        f.write(data)
    when = mtime_for(index)
    os.utime(path, (when, when))


def make_messages(folder, count):
    os.makedirs(folder, exist_ok=True)
    for index in range(count):
        write_message(folder, index, typical_message(index))


BIG_SIZES_MB = (20, 80, 200)


def big_message(index, size):
    """A short text part and a base64 attachment of about `size` bytes in all."""
    rng = message_rng(1_000_000 + index)
    lines = header_lines(rng, index, mtime_for(index))
    lines[7] = 'Content-Type: multipart/mixed; boundary="----=_big"'
    lines += ["", "------=_big", "Content-Type: text/plain", "",
              sentence_line(rng, 60), "From the attached archive:", "", "------=_big",
              'Content-Type: application/octet-stream; name="backup.zip"',
              "Content-Transfer-Encoding: base64", ""]
    head = ("\r\n".join(lines) + "\r\n").encode("latin-1")
    tail = b"\r\n------=_big--\r\n"
    raw_size = max(0, (size - len(head) - len(tail)) * 57 // 78)
    chunk = 57 * 1024 * 16  # whole base64 lines per chunk
    yield head
    while raw_size > 0:
        n = min(chunk, raw_size)
        encoded = base64.encodebytes(rng.randbytes(n))
        yield encoded.replace(b"\n", b"\r\n")
        raw_size -= n
    yield tail


def make_big(folder, scale):
    os.makedirs(folder, exist_ok=True)
    for index, megabytes in enumerate(BIG_SIZES_MB):
        path = os.path.join(folder, name_for(index))
        with open(path, "wb") as f:
            for piece in big_message(index, int(megabytes * scale * 1024 * 1024)):
                f.write(piece)
        when = mtime_for(index)
        os.utime(path, (when, when))


def main(argv):
    if any(arg.startswith("-") for arg in argv[1:]):
        # No options: "-h" or "--help" must not become a folder of messages.
        sys.stderr.write(__doc__)
        return 0 if set(argv[1:]) <= {"-h", "--help"} else 2
    if len(argv) >= 4 and argv[1] == "messages":
        make_messages(argv[2], int(argv[3]))
    elif len(argv) >= 3 and argv[1] == "big":
        make_big(argv[2], float(argv[3]) if len(argv) > 3 else 1.0)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
