#ifndef TESTPCH_H
#define TESTPCH_H

// The headers nearly every test parses, made into one precompiled header per build that all
// the QtTest programs reuse (q6_add_qtest). Only what is compiled the same way in every test
// belongs here: the compiler refuses a precompiled header when a macro it saw is defined
// differently, and QtTest's own headers read the per-folder QT_TESTCASE_* macros, so the
// tests still include <QtTest> themselves.
#include <QtCore>

#endif // TESTPCH_H
