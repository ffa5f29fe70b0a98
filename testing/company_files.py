#!/usr/bin/env python3
"""What a round by hand does to a company's files from outside, as damage below the file system
would (each file's times kept as they were):

  company_files.py log <company.db-wal>
      Walks the log as the engine's recovery does (the salts of its header, the checksum chain) and
      says how many frames it holds, how many are chained, and where the last valid commit frame and
      its transaction are.
  company_files.py flip-log <company.db-wal> <frame> <offset>
      Flips one bit of the byte at <offset> of frame <frame> (1 for the first; offset 0 is the first
      byte of its 24-byte header, 24 the first byte of its page).
  company_files.py damage <company.db> <page>
      Writes 64 bytes of 0x5A into the middle of page <page>.
"""
import os
import struct
import sys


def walk(path):
    data = open(path, 'rb').read()
    magic, _, page_size, _, salt1, salt2, sum1, sum2 = struct.unpack('>8I', data[:32])
    order = '>' if magic & 1 else '<'

    def checksum(chunk, a, b):
        words = struct.unpack(order + '%dI' % (len(chunk) // 4), chunk)
        for i in range(0, len(words), 2):
            a = (a + words[i] + b) & 0xffffffff
            b = (b + words[i + 1] + a) & 0xffffffff
        return a, b

    a, b = checksum(data[:24], 0, 0)
    if (a, b) != (sum1, sum2):
        raise SystemExit('%s: the log header does not match its checksum' % path)
    frame_size = 24 + page_size
    frames, chained = [], True
    for index in range(1, (len(data) - 32) // frame_size + 1):
        at = 32 + (index - 1) * frame_size
        page, commit, fsalt1, fsalt2, fsum1, fsum2 = struct.unpack('>6I', data[at:at + 24])
        if chained:
            a, b = checksum(data[at:at + 8], a, b)
            a, b = checksum(data[at + 24:at + frame_size], a, b)
            chained = (fsalt1, fsalt2) == (salt1, salt2) and page != 0 and (a, b) == (fsum1, fsum2)
        frames.append((index, page, commit, chained))
    return salt1, salt2, page_size, frames


def write_keeping_times(path, at, data):
    st = os.stat(path)
    with open(path, 'r+b') as f:
        f.seek(at)
        f.write(data)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def main(argv):
    if len(argv) == 3 and argv[1] == 'log':
        salt1, salt2, page_size, frames = walk(argv[2])
        commits = [f for f in frames if f[3] and f[2]]
        print('salts %08x %08x, page size %d: %d frames, %d chained, %d valid commits' %
              (salt1, salt2, page_size, len(frames), sum(1 for f in frames if f[3]), len(commits)))
        if commits:
            first = commits[-2][0] + 1 if len(commits) > 1 else 1
            print('last valid commit frame %d (page %d); its transaction: frames %d to %d' %
                  (commits[-1][0], commits[-1][1], first, commits[-1][0]))
        return 0
    if len(argv) == 5 and argv[1] == 'flip-log':
        _, _, page_size, _ = walk(argv[2])
        at = 32 + (int(argv[3]) - 1) * (24 + page_size) + int(argv[4])
        with open(argv[2], 'rb') as f:
            f.seek(at)
            old = f.read(1)[0]
        write_keeping_times(argv[2], at, bytes([old ^ 0x04]))
        print('byte %s of frame %s (offset %d in the file): %02x -> %02x' %
              (argv[4], argv[3], at, old, old ^ 0x04))
        return 0
    if len(argv) == 4 and argv[1] == 'damage':
        header = open(argv[2], 'rb').read(100)
        page_size = struct.unpack('>H', header[16:18])[0]
        page_size = 65536 if page_size == 1 else page_size
        at = (int(argv[3]) - 1) * page_size + page_size // 2
        write_keeping_times(argv[2], at, b'\x5a' * 64)
        print('page %s: 64 bytes at offset %d set to 0x5A' % (argv[3], at))
        return 0
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == '__main__':
    sys.exit(main(sys.argv))
