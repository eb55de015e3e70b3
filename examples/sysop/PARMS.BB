; The host's parameter file, in the directory the host starts tarvex in.
; The host's own lines stay; tarvex reads the four lines below, and the
; program's directory must come before the other three.
; MSG_FILE and MSG_DIR name the host's own message index and message
; texts: the host writes them as mail comes in, and these examples bring
; none. To try the rules without a host, copy hold.001 and BADWORD.LST
; into the tarvex/ of the demo's board (examples/demo in the source, an
; index of 18 messages and their texts, laid out as here) and run
; tarvex --dry-run /1/ there.
;TARVEX_DIR = tarvex/
BB_SIGN = n0call
MSG_FILE = mail/msgs.dat
MSG_DIR = mail/
