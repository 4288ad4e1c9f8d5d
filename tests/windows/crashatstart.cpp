// A build that fails at once, before its start-up removes anything: the
// update test packs and signs it as a newer version, which the hand-over
// must take back.
#include <cstdlib>

int main() { std::abort(); }
