#pragma once
// The one worker thread of a study window: a step (tracing, a pass) runs on it, and the window
// hears of its end through a queued call on its own thread, which starts the next step. The
// window never waits for the worker except when it goes.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>
#include <utility>

namespace telvo {

class TStudyWorker {
 public:
  ~TStudyWorker() { Join(); }

  // A step is running or its end has not reached the window yet.
  bool Busy() const { return FThread.joinable() && !FDone; }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }

  // Runs Work on the worker, then Done on Owner's thread; nothing when Owner has gone by then.
  void Run(QObject* Owner, std::function<void()> Work, std::function<void()> Done) {
    Join();
    FDone = false;
    QPointer<QObject> Self(Owner);
    FThread = std::jthread([this, Self, Work = std::move(Work), Done = std::move(Done)] {
      Work();
      QMetaObject::invokeMethod(
          Self.data(),
          [this, Self, Done] {
            if (!Self) return;
            FDone = true;
            Done();
          },
          Qt::QueuedConnection);
    });
  }

 private:
  std::jthread FThread;
  bool FDone = true;  // read and written on the owner's thread only
};

}  // namespace telvo
