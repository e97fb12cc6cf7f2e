; A program that never reaches a BRK: the harness must stop it at its time
; limit and fail.
        .word $FFFF
        .word begin, end
        .org $2000
begin:  jmp begin
end = * - 1
        .reloc
        .word $02E0, $02E1, begin
