/* A smaller program over SQLite's text routines, for -mpcrel: on a 68000
   every PC-relative reference must reach within 32 KiB, so the whole
   library cannot be linked that way. */
#include "sqlite3.h"

int sqlite3_os_init(void) { return 0; }
int sqlite3_os_end(void) { return 0; }

volatile int ticks;
volatile int result;

void vblank(void) { ticks++; }
void hblank(void) { ticks += 2; }

void _start(void) {
  result = sqlite3_strglob("a*c", "abc") + sqlite3_strlike("A%", "abc", 0) +
           sqlite3_stricmp("Abc", "aBC") + sqlite3_strnicmp("Abc", "aBd", 2);
  result += sqlite3_keyword_check("select", 6) + sqlite3_complete("select 1;");
  result += sqlite3_compileoption_used("THREADSAFE") + sqlite3_errstr(result)[0] +
            sqlite3_compileoption_get(0)[0] + sqlite3_libversion_number();
  for (;;) {
  }
}
