; The host's parameter file, in the directory the host starts tarvex in.
; The host's own lines stay; tarvex reads the four lines below, and the
; program's directory must come before the other three.
;TARVEX_DIR = tarvex/
BB_SIGN = n0call
MSG_FILE = mail/msgs.dat
MSG_DIR = mail/
