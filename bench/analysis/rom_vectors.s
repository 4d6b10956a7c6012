| A Mega Drive style start: the 68000 vector table, then the "SEGA" header.
        .section .vectors,"a"
        .long   0x00FFFE00              | initial stack pointer
        .long   _start                  | reset
        .rept   26
        .long   default_handler         | exceptions, spurious, levels 1-3
        .endr
        .long   hblank                  | level 4 autovector
        .long   default_handler
        .long   vblank                  | level 6 autovector
        .rept   33
        .long   default_handler         | level 7, traps, reserved
        .endr
        .ascii  "SEGA MEGA DRIVE "
        .fill   0xF0, 1, 0x20
        .text
default_handler:
        rte
