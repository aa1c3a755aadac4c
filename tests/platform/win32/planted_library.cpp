// A library that does nothing: the test that restricts the library search plants it beside the
// test program and checks that it is no longer loaded from there.
extern "C" __declspec(dllexport) int quorvel_planted() { return 1; }
