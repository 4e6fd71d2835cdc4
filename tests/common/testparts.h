#pragma once

// A test program that runs as several CTest entries, each a part of its
// cases, so that CTest runs the parts side by side and a busy machine
// stretches each part, not the sum. Header-only.
//
// Contract:
//  - The source names how many parts with the marker line
//    "VELMORA_TEST_PARTS: <n>" (read in tests/CMakeLists.txt; a build of the
//    same source may ask for another count, see velmora_add_test PARTS).
//    CTest then runs the entries <name>_1of<n> ... <name>_<n>of<n>, each
//    with VELMORA_TEST_PART=<k>/<n> in its environment.
//  - In place of QTEST_MAIN (the same application object), the program ends
//    with VELMORA_TEST_MAIN(TestObject). Its cases are the rows of every
//    test function (a function without rows is one case), as Qt Test lists
//    them itself (the program run with -datatags, a short process more a
//    part). A part runs every n-th case of that list, starting at its k-th:
//    a function or a row added later is in exactly one part without anyone
//    naming it, and the rows of a function that holds most of the time are
//    spread over the parts.
//  - Each part is a process of its own: initTestCase and cleanupTestCase run
//    in every part, and what they check holds for that part's cases.
//  - Without VELMORA_TEST_PART the program runs every case, as QTEST_MAIN
//    does; function names on the command line win over the part.
//  - Qt Test runs nothing, and passes, for a row it does not know: the
//    listing is read back exactly as Qt Test prints it, and
//    tests/common/tst_testparts.cpp checks the round trip.

#include <QByteArrayList>
#include <QMetaMethod>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <vector>

// The application object QTEST_MAIN makes for the libraries the program links.
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
using VelmoraTestApplication = QApplication;
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
using VelmoraTestApplication = QGuiApplication;
#else
using VelmoraTestApplication = QCoreApplication;
#endif
#ifndef QTEST_DISABLE_KEYPAD_NAVIGATION
#define QTEST_DISABLE_KEYPAD_NAVIGATION
#endif

namespace VelmoraTestParts {

// The test functions of `test` as Qt Test finds them (to tell a function
// named on the command line): private slots without arguments or result, but
// for initTestCase, cleanupTestCase, init, cleanup and the *_data slots.
inline QByteArrayList testFunctions(const QObject* test)
{
    static const QByteArrayList Fixture{"initTestCase", "initTestCase_data", "cleanupTestCase", "init", "cleanup"};
    const QMetaObject* meta = test->metaObject();
    QByteArrayList functions;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || method.returnType() != QMetaType::Void)
            continue;
        const QByteArray name = method.name();
        if (!name.isEmpty() && !name.endsWith("_data") && !Fixture.contains(name))
            functions << name;
    }
    return functions;
}

// Every function's rows as "function:tag" (a function without rows as its
// name), from Qt Test's own listing: this program run again with -datatags,
// outside any part, in a temporary folder of its own (the listing ends the
// process without the test object's destructor: what it made under TMPDIR
// goes with the folder). Empty, with `error` set, when the listing failed or
// names one case twice (a row whose tag another row of its function has
// too cannot be named alone).
inline QByteArrayList testRows(QString* error)
{
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        *error = "no temporary folder for the listing: " + tmp.errorString();
        return {};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VELMORA_TEST_PART");
    environment.insert("TMPDIR", tmp.path());
    QProcess listing;
    listing.setProcessEnvironment(environment);
    listing.start(QCoreApplication::applicationFilePath(), {"-datatags"});
    // (No deadline of its own: the CTest limit guards the part.)
    const bool finished = listing.waitForFinished(-1);
    const QByteArray out = listing.readAllStandardOutput();
    if (!finished || listing.exitStatus() != QProcess::NormalExit || listing.exitCode() != 0) {
        *error = QString("listing the rows (%1 -datatags) failed: %2, exit code %3\n%4")
                     .arg(QCoreApplication::applicationFilePath(), listing.errorString())
                     .arg(listing.exitCode())
                     .arg(QString::fromLocal8Bit(listing.readAllStandardError()));
        return {};
    }
    // Lines "<class> <function>" or "<class> <function> <tag>", the tag to
    // the end of the line (it may hold spaces).
    QByteArrayList cases;
    QSet<QByteArray> seen;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const int afterClass = line.indexOf(' ');
        if (afterClass < 0) {
            *error = "an unexpected line in the listing: " + QString::fromLocal8Bit(line);
            return {};
        }
        const int afterFunction = line.indexOf(' ', afterClass + 1);
        const QByteArray function = line.mid(afterClass + 1, afterFunction < 0 ? -1 : afterFunction - afterClass - 1);
        const QByteArray one = afterFunction < 0 ? function : function + ':' + line.mid(afterFunction + 1);
        if (one.contains(" __global__ ")) {
            *error = "a program with global rows (initTestCase_data) cannot run as parts";
            return {};
        }
        if (seen.contains(one)) {
            *error = "the data tag of " + QString::fromLocal8Bit(one) + " names two rows: give each row a tag of its own";
            return {};
        }
        seen.insert(one);
        cases << one;
    }
    return cases;
}

// Runs `test` with Qt Test: the whole program, or the part that
// VELMORA_TEST_PART ("<k>/<n>") names, unless the command line names
// functions (an argument "function" or "function:tag" of a test function of
// `test`).
inline int exec(QObject* test, int argc, char** argv)
{
    const QByteArray part = qgetenv("VELMORA_TEST_PART");
    const QByteArrayList functions = testFunctions(test);
    bool named = false;
    for (int i = 1; i < argc && !named; ++i)
        named = argv[i][0] != '-' && functions.contains(QByteArray(argv[i]).split(':').first());
    if (part.isEmpty() || named)
        return QTest::qExec(test, argc, argv);

    bool indexOk = false;
    bool countOk = false;
    const int index = part.split('/').first().toInt(&indexOk);
    const int count = part.split('/').last().toInt(&countOk);
    if (part.count('/') != 1 || !indexOk || !countOk || count < 1 || index < 1 || index > count) {
        std::fprintf(stderr, "VELMORA_TEST_PART=%s: expected <part>/<parts>, as 2/4\n", part.constData());
        return 1;
    }
    QString error;
    const QByteArrayList cases = testRows(&error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Every n-th case from the k-th: parts of about equal numbers, and
    // neighbouring cases (often of one function, alike in time) spread.
    QByteArrayList share;
    for (int i = index - 1; i < cases.size(); i += count)
        share << cases.at(i);
    if (share.isEmpty()) {
        // (An empty list would run every case.)
        std::fprintf(stderr, "part %d of %d: the program has only %lld cases; ask for fewer parts\n", index, count,
                     static_cast<long long>(cases.size()));
        return 1;
    }
    QByteArrayList args;
    for (int i = 0; i < argc; ++i)
        args << QByteArray(argv[i]);
    args << share;
    std::vector<char*> pointers;
    for (QByteArray& arg : args)
        pointers.push_back(arg.data());
    return QTest::qExec(test, int(pointers.size()), pointers.data());
}

} // namespace VelmoraTestParts

// As QTEST_MAIN (its application object, at 96 dpi), with the part's cases.
#define VELMORA_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        VelmoraTestApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        QTEST_DISABLE_KEYPAD_NAVIGATION                                                                                \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return VelmoraTestParts::exec(&tc, argc, argv);                                                                \
    }
