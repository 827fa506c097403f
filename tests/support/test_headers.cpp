// tests/support/test_headers.cpp — holds the test programs' precompiled
// header (cmake/Dashmoor.cmake); it compiles to nothing of its own.
