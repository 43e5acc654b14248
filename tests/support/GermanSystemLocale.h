#pragma once
// Tests of what a German system locale (a decimal comma, day.month dates) does to the program run
// again in a process whose locale the environment makes German.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>

// Runs the tests the filter names again with LC_ALL=de_DE.UTF-8 and checks that they passed
// there; the caller then returns. A child whose locale did not turn German fails instead of
// starting another child. Windows takes the system locale from the user's regional settings, never
// from the environment, so a child would run with this process's locale: skipped there.
inline void RerunUnderGermanSystemLocale(const char* filter) {
    static const QString guard = QStringLiteral("KX_GERMAN_SYSTEM_LOCALE");
    if (qEnvironmentVariableIsSet(guard.toLatin1().constData()))
        FAIL() << "the system locale did not turn German";
#ifdef Q_OS_WIN
    GTEST_SKIP()
        << "Windows takes the system locale from the user's regional settings, not from "
           "the environment: no child process of this test can be given a German one (under "
           "Wine CTest runs the test German from the start: windows_german_locale_...)";
#endif
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(guard, QStringLiteral("1"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
    ASSERT_TRUE(child.waitForFinished(60000)) << "the run under the German locale did not end";
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
