// Compiled only to carry the tests' precompiled header (see tests/CMakeLists.txt).
