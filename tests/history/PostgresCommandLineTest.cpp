// The program run from the command line against a real server that goes away during a production
// run: what the operator reads at the end of the run on standard error.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "ecg/TarnelECGInformations.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/history/ThrowawayPostgres.h"

namespace {

const QString kPassword = QStringLiteral("line-pw-81");

class PostgresCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(server.addRoleAndDatabase(QStringLiteral("kravix"), kPassword,
                                              QStringLiteral("history"), &error))
            << error.toStdString();
        ASSERT_TRUE(QFile::copy(KX_BIN_DIR "/KravixTool", path("KravixTool")));
        ASSERT_TRUE(QFile::copy(KX_BIN_DIR "/libKravixDLL.so", path("libKravixDLL.so")));
        TECGSettings profile{};
        profile.PON_Level = 200;
        TTarnelECGInformations().GetFileFromGUI(profile, path("profile.xml"));
        write("scenario.ini",
              "[Sim]\nTrace=trace.txt\n[Line]\nRemoveAfterBlinkSeconds=0\nGapSeconds=0\n");
        write("Kravix_Tool.ini",
              "[General]\nLanguage=English\nHistoryDatabase=" +
                  server.url(QStringLiteral("kravix"), QStringLiteral("history")).toUtf8() + "\n");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void startRun(int luminaires) {
        QProcessEnvironment env = lineControllerEnvironment(dir.path());
        env.remove(QStringLiteral("PGPASSWORD"));
        env.insert("PGPASSFILE", server.writePassFile(QStringLiteral("kravix"), kPassword));
        program = std::make_unique<QProcess>();
        err.clear();
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(dir.path());
        program->start(path("KravixTool"),
                       {"--production", "profile.xml", "--report", "report.txt", "--max-luminaires",
                        QString::number(luminaires), "--json"});
        ASSERT_TRUE(program->waitForStarted());
    }

    // Waits for the run's next luminaire (its JSON line on standard output).
    bool nextLuminaire() {
        while (!program->canReadLine())
            if (!program->waitForReadyRead(30000)) return false;
        return program->readLine().startsWith('{');
    }

    // Waits until standard error has shown text.
    bool shown(const QString& text) {
        QElapsedTimer waited;
        waited.start();
        while (!err.contains(text) && waited.elapsed() < 30000) {
            program->waitForReadyRead(50);
            err += QString::fromUtf8(program->readAllStandardError());
        }
        return err.contains(text);
    }

    QString standardErrorAtTheEnd(int exitCode = 0) {
        EXPECT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), exitCode);
        return err + QString::fromUtf8(program->readAllStandardError());
    }

    QString serverRows(const QString& sql) {
        QString out, error;
        return server.sql(QStringLiteral("history"), sql, &out, &error) ? out : error;
    }

    ThrowawayPostgres server;
    QTemporaryDir dir;
    std::unique_ptr<QProcess> program;
    QString err;  // standard error read so far
};

}  // namespace

// Away from the second luminaire on, long enough for the sender to wait 8 s between its tries;
// back while the run ends, after its last luminaire, or not at all (the first case leaves the
// server running for the second).
TEST_F(PostgresCommandLine, TheRunsEndMessageSaysWhatBecameOfTheRows) {
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "the server comes back" : "the server stays away");
        QString error;
        startRun(6);
        ASSERT_TRUE(nextLuminaire());
        ASSERT_TRUE(server.stop(&error)) << error.toStdString();
        for (int luminaire = 2; luminaire <= 6; ++luminaire) ASSERT_TRUE(nextLuminaire());
        // The run's closing steps have begun; the program is held while the server starts, so
        // the server is surely up before the run's end message, and the sender may well be in
        // the middle of a long wait between tries.
        ASSERT_TRUE(shown("switch off DALI voltage"));
        if (comesBack) {
            ::kill(pid_t(program->processId()), SIGSTOP);
            const bool started = server.start(&error);
            ::kill(pid_t(program->processId()), SIGCONT);
            ASSERT_TRUE(started) << error.toStdString();
        }
        const QString told = standardErrorAtTheEnd();
        const QString waiting =
            sqliteRows(path("KravixHistory.db"), QStringLiteral("SELECT count(*) FROM outbox"));
        EXPECT_TRUE(told.contains("waiting for the server")) << told.toStdString();
        if (comesBack) {
            EXPECT_EQ(waiting, "0");
            EXPECT_TRUE(told.contains("all rows have been delivered since")) << told.toStdString();
            EXPECT_FALSE(told.contains("rows wait")) << told.toStdString();
            EXPECT_EQ(serverRows(QStringLiteral("SELECT count(*) FROM history")), "6");
        } else {
            EXPECT_GE(waiting.toInt(), 5);
            EXPECT_TRUE(told.contains(QStringLiteral("%1 rows wait.").arg(waiting)))
                << told.toStdString();
            EXPECT_FALSE(told.contains("delivered")) << told.toStdString();
        }
    }
}

// A stop by signal does not give the server the end-of-run chance: the program ends at once.
TEST_F(PostgresCommandLine, ASignalIsNotHeldUpByAServerThatIsAway) {
    startRun(100);
    ASSERT_TRUE(nextLuminaire());
    QString error;
    ASSERT_TRUE(server.stop(&error)) << error.toStdString();
    ASSERT_TRUE(nextLuminaire());
    ASSERT_TRUE(shown("History: 1 waiting for the server"));
    ::kill(pid_t(program->processId()), SIGTERM);
    ASSERT_TRUE(shown("switch off DALI voltage"));
    QElapsedTimer ending;
    ending.start();
    const QString told = standardErrorAtTheEnd(10);
    // The run's own closing steps take about 1 s; the end-of-run chance would add 2 s.
    EXPECT_LT(ending.elapsed(), 2000) << told.toStdString();
    EXPECT_TRUE(told.contains("rows wait.")) << told.toStdString();
}
