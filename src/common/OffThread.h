#pragma once
// Runs a piece of work (a decode, a probe of an outside file) on a thread of
// its own while the calling window's thread keeps handling paint and timer
// events (user input waits), and returns the work's result. `tick`, when
// given, runs on the calling thread about ten times a second meanwhile.
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

template <class Work>
auto RunOffWindowThread(Work&& work, const std::function<void()>& tick = {}) -> decltype(work()) {
    using Result = decltype(work());
    std::optional<Result> result;
    QEventLoop loop;
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&tick] { tick(); });
        ticker.start(100);
    }
    std::thread worker([&] {
        result.emplace(work());
        // Queued: the loop quits once it runs, even when the work ended first.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return std::move(*result);
}
