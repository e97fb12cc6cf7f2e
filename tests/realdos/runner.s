; A test program for genuine MyDOS (run as D1:AUTORUN.AR0) and BW-DOS (as
; H1:AUTORUN). It works through
; the table `ops` (ops.inc, written by the harness), one record per DOS
; operation:
;   .byte OP, .word NAME, .faraddr LENGTH, .byte ARG
; OP_WRITE writes LENGTH bytes, byte i being (i + ARG) mod 256; OP_READ reads
; the file to its end and records its length and checksum; OP_XIO issues
; command ARG (delete, rename, mkdir) on the name. NAME is an ATASCII string
; ending in $9B.
; Results, read by the harness from the monitor after BRK:
;   $0600       $A5 once the program got to its end
;   $0601       operations done (the failing one's index when it stopped early)
;   $0602+3i    statuses of operation i: open, data (the last transfer), close
;               (XIO: its status, then 0, 0)
;   $0680+5k    read k: length (3 bytes, low first), checksum s1, s2, where
;               for each byte b: s1 = s1 + b, s2 = s2 + s1, both mod 255
;               kept as 1..255 with an end-around carry
; It stops at the first status of 128 or more (end of file ends a read).

OP_END   = 0
OP_WRITE = 1
OP_READ  = 2
OP_XIO   = 3

DONE     = $0600
OPSDONE  = $0601
STATUS   = $0602
SUMS     = $0680
BUFFER   = $3000

op       = $82                  ; current record (2 bytes)
len      = $84                  ; bytes still to write (3 bytes)
arg      = $87
stp      = $88                  ; this operation's status bytes (2 bytes)
sump     = $8A                  ; next read result (2 bytes)
count    = $8C                  ; bytes read (3 bytes)
s1       = $8F
s2       = $90
fail     = $91                  ; nonzero once a status went wrong
last     = $92                  ; last data status

        ; A binary load file: one segment, then the run address.
        .word $FFFF
        .word begin, end
        .org $2000
begin:  jmp start
        .include "cio.inc"
start:  lda #0
        tax
clear:  sta DONE,x
        inx
        bne clear
        lda #<ops
        sta op
        lda #>ops
        sta op+1
        lda #<STATUS
        sta stp
        lda #>STATUS
        sta stp+1
        lda #<SUMS
        sta sump
        lda #>SUMS
        sta sump+1
next:   lda #0
        sta fail
        ldy #1
        lda (op),y
        sta name
        iny
        lda (op),y
        sta name+1
        iny
        lda (op),y
        sta len
        iny
        lda (op),y
        sta len+1
        iny
        lda (op),y
        sta len+2
        iny
        lda (op),y
        sta arg
        ldy #0
        lda (op),y
        beq finish
        cmp #OP_WRITE
        bne :+
        jsr do_write
        jmp after
:       cmp #OP_READ
        bne :+
        jsr do_read
        jmp after
:       jsr do_xio
after:  lda fail
        bne finish
        inc OPSDONE
        clc
        lda op
        adc #7
        sta op
        bcc :+
        inc op+1
:       clc
        lda stp
        adc #3
        sta stp
        bcc next
        inc stp+1
        jmp next
finish: lda #$A5
        sta DONE
        brk

name:   .word 0

; Y = status of this operation's call A (0 open, 1 data, 2 close); marks a
; failure at 128 or more, except end of file.
record: pha
        tya
        cmp #128
        bcc :+
        cmp #136
        beq :+
        inc fail
:       pla
        sty tmp
        tay
        lda tmp
        sta (stp),y
        rts
tmp:    .byte 0

use_name:
        lda name
        sta cio_ptr
        lda name+1
        sta cio_ptr+1
        rts
use_buffer:
        lda #<BUFFER
        sta cio_ptr
        lda #>BUFFER
        sta cio_ptr+1
        rts

do_write:
        ldx #0                  ; the pattern repeats every 256 bytes
:       txa
        clc
        adc arg
        sta BUFFER,x
        inx
        bne :-
        jsr use_name
        lda #OPEN_WRITE
        jsr cio_open
        lda #0
        jsr record
        lda fail
        bne wdone
        lda #CIO_PUTCHR
        sta cio_len_cmd
        jsr use_buffer
        ldy #1                  ; an empty file has no transfer
        sty last
wloop:  lda len+1
        ora len+2
        beq wtail
        lda #0                  ; a full 256 bytes
        ldy #1
        jsr cio_xfer
        sty last
        cpy #128
        bcs wdata
        lda len+1
        bne :+
        dec len+2
:       dec len+1
        jmp wloop
wtail:  lda len
        beq wdata
        ldy #0
        jsr cio_xfer
        sty last
wdata:  ldy last
        lda #1
        jsr record
wdone:  jsr cio_close
        lda #2
        jmp record

do_read:
        lda #0
        sta count
        sta count+1
        sta count+2
        sta s1
        sta s2
        jsr use_name
        lda #OPEN_READ
        jsr cio_open
        lda #0
        jsr record
        lda fail
        beq :+
        jmp rdone
:       lda #CIO_GETCHR
        sta cio_len_cmd
        jsr use_buffer
rloop:  lda #0
        ldy #1
        jsr cio_xfer
        sty last
        ldx #IOCB1              ; sum what came, 0 to 256 bytes
        lda ICBLL,x
        sta n
        lda ICBLL+1,x
        sta n+1
        clc
        lda count
        adc n
        sta count
        lda count+1
        adc n+1
        sta count+1
        bcc :+
        inc count+2
:       ldx #0
sum:    lda n
        ora n+1
        beq summed
        clc
        lda s1
        adc BUFFER,x
        adc #0
        sta s1
        clc
        adc s2
        adc #0
        sta s2
        inx
        lda n
        bne :+
        dec n+1
:       dec n
        jmp sum
summed: lda last
        cmp #1
        beq rmore
        cmp #3                  ; BW-DOS: these bytes end the file, the next read says 136
        bne :+
rmore:  jmp rloop
:       cmp #136                ; end of file: the read is complete
        beq :+
        tay
        lda #1
        jsr record
        jmp rdone
:       tay
        lda #1
        jsr record
        ldy #0
        ldx #0
:       lda count,x
        sta (sump),y
        inx
        iny
        cpy #5
        bne :-
        clc
        lda sump
        adc #5
        sta sump
rdone:  jsr cio_close
        lda #2
        jmp record
n:      .word 0

do_xio: jsr use_name
        ldx #IOCB1
        lda #0
        sta ICAX1,x
        sta ICAX2,x
        lda arg
        jsr cio_cmd
        lda #0
        jmp record

        .include "ops.inc"
end = * - 1
        .reloc
        .word $02E0, $02E1, start
