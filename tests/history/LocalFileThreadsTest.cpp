// The local file opened on threads that then end, as the local store's, the sender's and the
// History window's threads do. The Windows build runs this under Wine's heap checking too: what
// a thread keeps of a failure must not be touched after the thread's own storage is freed.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "history/History.h"
#include "history/LocalStore.h"
#include "tests/history/HistoryTestSupport.h"

namespace {

struct ThreadOutcome {
    bool ready = true;
    bool passing = false;
    HistoryError::Kind kind = HistoryError::Kind::None;
};

}  // namespace

TEST(LocalFileOnThreads, ALockedFileIsAPassingFailureOnEachThreadThatThenEnds) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("KravixHistory.db"));
    openHistory(QStringLiteral("S"), QString(), dir.path());  // the file exists
    FileLock lock(file);
    ASSERT_TRUE(lock.held());
    // Several rounds of threads: each one's failure is kept on it and left behind at its end.
    constexpr int kRounds = 6;
    constexpr int kThreads = 4;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<ThreadOutcome> outcomes(kThreads);
        std::vector<std::thread> threads;
        for (ThreadOutcome& o : outcomes)
            threads.emplace_back([&file, &o] {
                LocalFile local(file, 0);
                HistoryError error;
                o.ready = local.ready(&error, &o.passing);
                o.kind = error.kind;
            });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", thread " << i);
            EXPECT_FALSE(outcomes[i].ready);
            EXPECT_TRUE(outcomes[i].passing);  // locked: it goes away by itself
            EXPECT_EQ(outcomes[i].kind, HistoryError::Kind::CannotOpen);
        }
    }
    lock.release();
    LocalFile local(file, 0);
    HistoryError error;
    bool passing = true;
    EXPECT_TRUE(local.ready(&error, &passing));
    EXPECT_FALSE(passing);
}
