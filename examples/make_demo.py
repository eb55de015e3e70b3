#!/usr/bin/env python3
"""Writes the demo BBS under examples/demo: a host parameter file, two
configuration files, a bad-word list, a message index of a few dozen
records and their message texts. Deterministic; run it again after changing
the scenario below."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "demo")

# (number, status, to-call, at-BBS, sender, title, text or None for no file,
#  lower-case file name)
MESSAGES = [
    (1001, 0, "ALL", "WW", "K1ABC", "Club meeting minutes", "The club met on Tuesday.\r\nMinutes follow.\r\n", False),
    (1002, 0, "SALE", "USA", "N0CALL", "FOR SALE: FT-817 radio", "Great little rig, barely used.\r\n", False),
    (1003, 0, "ALL", "WW", "W9XYZ", "Weekend contest results", "Scores are in. Congrats to all.\r\n", False),
    (1004, 0, "ALL", "NA", "KD2FFF", "Earn money fast", "Make CASH from home with this one weird trick!\r\n", True),
    (1005, 1, "SALE", "USA", "N0CALL", "For sale: antenna tuner", "Already held by an earlier run.\r\n", False),
    (1006, 0, "SALE", "USA", "W1AW", "For sale: old QSL cards", "From the station itself: accepted.\r\n", False),
    (1007, 0, "ALL", "EU", "G4ABC", "DX cluster news", "Propagation was good this week.\r\n", False),
    (1008, 0, "KIDS", "WW", "AB1CD", "Homework help", "Anyone good at algebra? Free pills here.\r\n", False),
    (1009, 40, "ALL", "WW", "SYSOP", "Host bulletin (not a message)", "Status above 33: passed over.\r\n", False),
    (1010, 0, "ALL", "SPAMNET", "XX1XX", "Hello there", "Wildcard file holds everything routed to SPAMNET.\r\n", False),
    (1011, 0, "ALL", "SPAMNETX", "XX1XX", "Hello again", "Not routed exactly to SPAMNET: the exact test fails.\r\n", False),
    (1012, 0, "TECH", "WW", "K3LR", "Packet node setup", "Config notes for the node.\r\n", True),
    (1013, 0, "ALL", "WW", "N5ABC", "Question", "Binary junk \x1a inside a text is searched like any byte: casino.\r\n", False),
    (1014, 0, "ALL", "WW", "W2XYZ", "For sale cheap", "Sender listed in ACCEPT_CALL.\r\n", False),
    (1015, 0, "ALL", "WW", "KB9ZZZ", "Missing text file", None, False),
    (1016, 0, "ALL", "WW", "KA1ONE", "One-byte text", "x", False),
    (1017, 0, "ALL", "WW", "VE3ABC", "Net schedule", "Nets run Monday to Friday at 20:00.\r\n", False),
    (1018, 0, "ALL", "WW", "JA1XYZ", "Greetings from Tokyo", "Happy holidays to everyone.\r\n", True),
]


def record(number, status, to_call, at_bbs, sender, title):
    image = bytearray((0x20 + i * 7) % 256 for i in range(272))  # the host's own bytes
    struct.pack_into("<H", image, 0, number)
    image[3] = status

    def field(offset, width, value):
        data = value.encode("latin-1")
        image[offset] = len(data)
        image[offset + 1:offset + 1 + width] = data[:width].ljust(width, b"\0")

    field(9, 6, to_call)
    field(16, 10, at_bbs)
    field(60, 6, sender)
    field(143, 128, title)
    image[142] = 0
    return bytes(image)


def write(path, data):
    full = os.path.join(OUT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    write("PARMS.BB",
          "; Host parameters of the demo BBS\r\n"
          "HOST_NAME = DEMO\r\n"
          ";TARVEX_DIR = tarvex/\r\n"
          "BB_SIGN = w1aw\r\n"
          "MSG_FILE = mail/msgs.dat\r\n"
          "MSG_DIR = mail/\r\n")
    write("tarvex/hold.001",
          "; Tarvex configuration TARVEX/hold.001\r\n\r\n"
          "; Last message checked by this file, reset to wherever you want to start\r\n"
          "last_msg =  1000\r\n\r\n"
          "; Left side of @ address, blank will accept all use trailing % for exact match\r\n"
          "left_addr =\r\n\r\n"
          "; Right side of @ address, blank will accept all use trailing % for exact match\r\n"
          "right_addr =\r\n\r\n"
          "search\r\n"
          "; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.\r\n"
          "; If any of these are found it will HOLD MSG. Use \"*\" for all\r\n"
          "look_one = \"FOR SALE\" \"MONEY\"\r\n\r\n"
          "; Subject searches, up to 5, Any found will HOLD MSG. as above \"*\"\r\n"
          "look_two = \"CHEAP\"\r\n\r\n"
          "; Accept anything from these calls up to 5, Overides all criteria\r\n"
          "; Put in quotes exactly as you want it to be  \"W1XYZ\" \"W2XYZ\"\r\n"
          "accept_call = \"W1AW\" \"W2XYZ\"\r\n\r\n"
          "\r\nsearch\r\nlook_one = \"CONTEST\"\r\nlook_two =\r\naccept_call =\r\n\r\n"
          "\r\nend_search\r\n\r\n; Tarvex V2.12B\r\n")
    write("tarvex/hold.002",
          "; Tarvex configuration TARVEX/hold.002 use hold.001 for setup instructions\r\n"
          "last_msg =  1000\r\n"
          "left_addr =\r\n"
          "right_addr = spamnet%\r\n"
          "\r\nsearch\r\nlook_one = \"*\"\r\nlook_two =\r\naccept_call =\r\n"
          "\r\nend_search\r\n\r\n; Tarvex V2.12B\r\n")
    write("tarvex/BADWORD.LST", "cash, pills\r\n%casino%\r\n")
    index = [record(1, 0, "", "", "SYSOP", "Welcome")]
    for number, status, to_call, at_bbs, sender, title, text, lower in MESSAGES:
        index.append(record(number, status, to_call, at_bbs, sender, title))
        if text is not None:
            name = "BB%d.MSG" % number
            write("mail/" + (name.lower() if lower else name), text)
    write("mail/msgs.dat", b"".join(index))


if __name__ == "__main__":
    main()
