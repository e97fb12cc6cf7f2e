; A test program for genuine MyDOS: through CIO it writes D2:TEST.DAT (320
; bytes: 0-255, then 0-63) and then D2:EMPTY.DAT (10 bytes: 0-9) over the
; empty file of that name. The status of each open, write and close goes to
; $0600-$0605, the marker $A5 to $0606; then BRK stops the emulator.
ICCOM  = $0342
ICBAL  = $0344
ICBLL  = $0348
ICAX1  = $034A
ICAX2  = $034B
CIOV   = $E456
BUFFER = $3000
STATUS = $0600
IOCB1  = $10

.macro WRITEFILE fname, length, status
        ldx #IOCB1
        lda #3                  ; open
        sta ICCOM,x
        lda #<fname
        sta ICBAL,x
        lda #>fname
        sta ICBAL+1,x
        lda #8                  ; for writing
        sta ICAX1,x
        lda #0
        sta ICAX2,x
        jsr CIOV
        sty status
        ldx #IOCB1
        lda #$0B                ; put characters
        sta ICCOM,x
        lda #<BUFFER
        sta ICBAL,x
        lda #>BUFFER
        sta ICBAL+1,x
        lda #<length
        sta ICBLL,x
        lda #>length
        sta ICBLL+1,x
        jsr CIOV
        sty status+1
        ldx #IOCB1
        lda #$0C                ; close
        sta ICCOM,x
        jsr CIOV
        sty status+2
.endmacro

        ; A binary load file: one segment, then the run address.
        .word $FFFF
        .word start, last
        .org $2000
start:  ldx #0
fill:   txa
        sta BUFFER,x
        sta BUFFER+256,x
        inx
        bne fill
        WRITEFILE test_name, 320, STATUS
        WRITEFILE empty_name, 10, STATUS+3
        lda #$A5
        sta STATUS+6
        brk
test_name:  .byte "D2:TEST.DAT", $9B
empty_name: .byte "D2:EMPTY.DAT", $9B
last = * - 1
        .reloc
        .word $02E0, $02E1, start
