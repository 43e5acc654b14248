#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <memory>

#include "util/DetachedWorker.h"

namespace {

// Work that hangs until the test lets it go, as a query on a frozen server does.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

}  // namespace

TEST(DetachedWorker, ItsOwnerWaitsOnlyTheTimeGivenAndTheWorkEndsAloneAfterTheOwnerIsGone) {
    // No work at all: nothing to wait for (a history that needed no upgrade closes at once).
    EXPECT_TRUE(DetachedWorker().waitFor(60000));

    Gate gate;
    auto done = std::make_shared<std::atomic<bool>>(false);
    DetachedWorker survivor;
    {
        const DetachedWorker owner = DetachedWorker::start([opened = gate.opened, done] {
            opened.wait();
            *done = true;
        });
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(owner.waitFor(300));
        EXPECT_GE(waited.elapsed(), 290);
        EXPECT_LT(waited.elapsed(), 2000);
        EXPECT_FALSE(owner.finished());
        survivor = owner;
    }
    // The owner is gone; the work still runs on what it holds itself.
    gate.open.set_value();
    QElapsedTimer ending;
    ending.start();
    EXPECT_TRUE(survivor.waitFor(10000));
    EXPECT_LT(ending.elapsed(), 2000);
    EXPECT_TRUE(survivor.finished());
    EXPECT_TRUE(*done);
}

TEST(DetachedWorker, TheProgramsEndWaitsABoundedTimeAndOnlyForTheWorkersThatAskedForIt) {
    Gate forExit;
    Gate leftAlone;
    DetachedWorker::start([opened = forExit.opened] { opened.wait(); },
                          DetachedWorker::AtExit::Wait);
    const DetachedWorker left =
        DetachedWorker::start([opened = leftAlone.opened] { opened.wait(); });

    // A worker that hangs holds the end up no longer than the bound.
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(DetachedWorker::waitAtExit());
    EXPECT_GE(waited.elapsed(), kDetachedWorkersExitWaitMs - 10);
    EXPECT_LT(waited.elapsed(), kDetachedWorkersExitWaitMs + 1500);

    // Once it ended, the end goes on at once, although a worker its owner waits for still hangs.
    forExit.open.set_value();
    waited.restart();
    EXPECT_TRUE(DetachedWorker::waitAtExit());
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_FALSE(left.finished());

    leftAlone.open.set_value();
    EXPECT_TRUE(left.waitFor(10000));
}
