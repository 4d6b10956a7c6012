/* A small program over SQLite for the analysis goals: it opens a database in
   memory, runs a few statements and waits; two interrupt routines count
   ticks. */
#include "sqlite3.h"

int sqlite3_os_init(void) { return 0; }
int sqlite3_os_end(void) { return 0; }

volatile int ticks;

static int row(void *arg, int n, char **values, char **names) {
  (void)arg;
  (void)values;
  (void)names;
  return n;
}

void vblank(void) { ticks++; }
void hblank(void) { ticks += 2; }

void _start(void) {
  sqlite3 *db = 0;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table t(a,b); insert into t values(1,'x'); select * from t;", row, 0, 0);
  sqlite3_close(db);
  for (;;) {
  }
}
