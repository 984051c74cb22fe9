/*
 * Passes questions from a worker thread to the main thread by polling one shared atomic state. The
 * worker moves Running to Asking, the main thread moves Asking through Paused to Answered, and the
 * worker then takes the answer and sets Running again. Done or Failed ends the worker's waiting.
 */
#include "shell/startup/WorkerStatus.h"

#include <chrono>
#include <thread>

#include "platform/Dialogs.h"

std::uint8_t WaitWhilePaused(TWorkerStatus& status) {
    std::uint8_t now;
    while ((now = status.State.load()) == WorkerState::Paused)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return now;
}

int AskFromWorker(TWorkerStatus& status, const std::u16string& message, std::uint8_t kind, std::uint16_t buttons) {
    auto stopped = [](std::uint8_t state) { return state == WorkerState::Failed || state == WorkerState::Done; };
    for (;;) {
        // The main thread may be asking the user itself (a close); the worker waits its turn.
        if (stopped(WaitWhilePaused(status)))
            return IDABORT;
        status.Message = message;
        status.Kind = kind;
        status.Buttons = buttons;
        // The exchange fails if the main thread paused or stopped the work after the wait ended;
        // the loop then waits again and rewrites the question.
        std::uint8_t expected = WorkerState::Running;
        if (status.State.compare_exchange_strong(expected, WorkerState::Asking))
            break;
    }
    for (std::uint8_t now; (now = status.State.load()) != WorkerState::Answered;) {
        if (stopped(now))
            return IDABORT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int answer = status.Answer.load();
    status.State = WorkerState::Running;
    return answer;
}

bool AnswerWorkerQuestion(TWorkerStatus& status,
                          const std::function<int(const std::u16string& message, int kind, int buttons)>& ask) {
    // Paused keeps the worker polling while the user decides. Answer is stored before Answered is
    // set, because the worker reads it as soon as it sees that state.
    std::uint8_t expected = WorkerState::Asking;
    if (!status.State.compare_exchange_strong(expected, WorkerState::Paused))
        return false;
    status.Answer = ask(status.Message, status.Kind, status.Buttons);
    status.State = WorkerState::Answered;
    return true;
}
