; Host parameters of the demo BBS
HOST_NAME = DEMO
;TARVEX_DIR = tarvex/
BB_SIGN = w1aw
MSG_FILE = mail/msgs.dat
MSG_DIR = mail/
