// The status a worker thread and the main thread share while the worker copies or downloads:
// the worker never shows a window itself, so it hands its questions to the main thread through
// this record and waits for the answer; the main thread pauses it while it asks the user
// something of its own. Every change of State is atomic; no thread is ever suspended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace WorkerState {
enum : std::uint8_t { Idle = 0, Running = 1, Paused = 2, Done = 3, Failed = 4, Asking = 5, Answered = 6 };
}  // namespace WorkerState

struct TWorkerStatus {
    std::atomic<std::uint8_t> State{0};
    std::uint8_t Kind = 0;     // the message box's kind, written before State 5
    std::uint16_t Buttons = 0;  // its button set
    std::u16string Message;    // its text
    std::atomic<std::int32_t> Answer{0};
};

// The worker's question: waits its turn while the main thread has paused it, sets State 5 and
// waits for State 6; the answer, or IDABORT when the main thread stopped the work meanwhile
// (State 3 or 4). State is Running again afterwards.
int AskFromWorker(TWorkerStatus& status, const std::u16string& message, std::uint8_t kind, std::uint16_t buttons);
// The main thread's side: when the worker asks (State 5), shows the question through `ask` and
// hands back the answer; true when it did.
bool AnswerWorkerQuestion(TWorkerStatus& status,
                          const std::function<int(const std::u16string& message, int kind, int buttons)>& ask);
// Waits while the main thread has paused the worker; gives the state that ended the wait.
std::uint8_t WaitWhilePaused(TWorkerStatus& status);
