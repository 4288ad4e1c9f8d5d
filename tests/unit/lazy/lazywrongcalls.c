// Calls that the stub generator must refuse at build time: a name that is
// data in the library, and a name the library does not define.
extern long lt_counter;
long lt_nowhere(void);

long wrong_data(void) { return lt_counter; }
long wrong_missing(void) { return lt_nowhere(); }
