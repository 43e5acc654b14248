#pragma once
// Work on a thread that nobody joins, for work that may hang on what the program does not control
// (a frozen database server, say). Its owner waits for it only a bounded time and then goes on;
// the work ends alone later. So it may use only what it holds itself (by value or by shared
// pointer), never its owner's members.
//
//   worker_ = DetachedWorker::start([state = state_] { send(*state); });
//   ...
//   worker_.waitFor(2000);  // at the owner's end: what is left by then runs out alone
//
// A worker started with AtExit::Wait also holds up the program's end, all such workers together
// at most kDetachedWorkersExitWaitMs: none should still be using the database drivers when they
// are unloaded.

#include <memory>
#include <thread>
#include <utility>

inline constexpr int kDetachedWorkersExitWaitMs = 2000;

class DetachedWorker {
  public:
    enum class AtExit {
        Leave,  // the program's end does not wait for it (its owner does)
        Wait,   // the program's end waits for it
    };

    // No work: waitFor() is true at once.
    DetachedWorker() = default;

    template <typename F>
    static DetachedWorker start(F&& work, AtExit atExit = AtExit::Leave) {
        DetachedWorker worker;
        worker.state_ = begin(atExit);
        std::thread([work = std::forward<F>(work), state = worker.state_]() mutable {
            work();
            end(*state);
        }).detach();
        return worker;
    }

    // Waits up to milliseconds for the work to end; true when it has ended (or there is none).
    bool waitFor(int milliseconds) const;
    bool finished() const;

    // What the program's end runs (from the first start while an application object exists):
    // waits up to kDetachedWorkersExitWaitMs for every AtExit::Wait worker to end; true when all
    // did. Also for tests.
    static bool waitAtExit();

    struct State;

  private:
    static std::shared_ptr<State> begin(AtExit atExit);
    static void end(State& state);

    std::shared_ptr<State> state_;
};
