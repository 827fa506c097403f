// A library without an export table: its names are found by symbol.
extern "C" __attribute__((visibility("default"))) int PlainTwice(int i) { return 2 * i; }
