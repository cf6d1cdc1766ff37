#pragma once

#include <QCoreApplication>
#include <QTest>

// Test cases that need root, such as mounting a file system. captoria_add_test(... ROOT_CASES f...)
// runs them in a CTest entry of their own, "<test>_root", and leaves them out of the test's main
// entry. Where they cannot run, that entry exits with kSkipCode, its SKIP_RETURN_CODE, so that CTest
// reports it as skipped instead of passed.
namespace RootCases {

inline constexpr int kSkipCode = 77;

// Why a root case cannot run in this process, or nullptr when it can. A case that cannot run
// because the process is not root is noted for ExitStatus.
const char* WhyNotHere();

// Notes that a root case could not run although the process is root (mounting is refused in a
// container without the right, for instance).
void NoteSkipped();

// The exit status of the test program for Qt Test's `result`: kSkipCode when nothing failed and a
// root case could not run.
int ExitStatus(int result);

}  // namespace RootCases

// First statement of a root case: skips it where it cannot run.
#define CAPTORIA_ROOT_CASE()                                             \
    do {                                                                 \
        if (const char* whyNot = RootCases::WhyNotHere()) QSKIP(whyNot); \
    } while (false)

// Skips a root case that root may not carry out here.
#define CAPTORIA_ROOT_CASE_REFUSED(reason) \
    do {                                   \
        RootCases::NoteSkipped();          \
        QSKIP(reason);                     \
    } while (false)

// QTEST_GUILESS_MAIN for a test program with root cases.
#define CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestObject)                 \
    int main(int argc, char* argv[]) {                               \
        QCoreApplication app(argc, argv);                            \
        TestObject tc;                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                   \
        return RootCases::ExitStatus(QTest::qExec(&tc, argc, argv)); \
    }
