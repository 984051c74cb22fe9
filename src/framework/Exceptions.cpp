/*
 * Turns errors into exceptions or into a last message before the program ends. Fault codes pass
 * through FaultKindOfCode to a kind number and from there to an exception object, while run-time
 * errors come with their kind and are thrown directly. Uncaught exceptions end in
 * TerminateWithMessage, which reports through the replaceable sink g_fatalSink. Fatal signals take
 * a separate path that writes straight to standard error, using a program name and an image range
 * that InstallFatalSignalHandlers records before it sets the handlers.
 */
#include "framework/Exceptions.h"

#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Utf8.h"
#include "platform/ServicePorts.h"

namespace {

const char kOutOfMemory[] = "Out of memory";
const char kInvalidPointer[] = "Invalid pointer operation";

void WriteToStandardError(const std::u16string& text) {
    std::string bytes = WideToUtf8(text);
    bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

FatalMessageSink g_fatalSink = WriteToStandardError;
std::terminate_handler g_previousTerminate = nullptr;

// Pads with zeros to at least the given number of digits; longer values are not cut.
std::string HexUpper(std::uintptr_t value, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

std::string PointerText(const void* address) {
    return HexUpper(reinterpret_cast<std::uintptr_t>(address), static_cast<int>(sizeof(void*) * 2));
}

// Accepts both kinds of slash, so "C:\x\a.dll" and "/x/a.dll" both give "a.dll".
std::string FileNameOnly(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Finds the type of the uncaught exception by rethrowing it into a local set of handlers. The name
// stays "Exception" when terminate was called with no exception active.
[[noreturn]] void TerminateWithMessage() {
    std::string name = "Exception";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const EAbort&) {
            std::_Exit(1);
        } catch (const Exception& e) {
            name = e.ClassName();
        } catch (...) {
            name = "External exception";
        }
    }
    ShowFatalMessage(name);
    // _Exit runs no destructors of static objects and no exit handlers, so nothing more of the
    // program runs after the message.
    std::_Exit(1);
}

// ---- The fatal signal handler. Everything it touches is prepared at install time, since
// a signal handler may only make async-signal-safe calls.

char g_programName[256];
std::uintptr_t g_imageStart = 0;
std::uintptr_t g_imageEnd = 0;

// Widens the recorded range to span the loadable segments: from 0x1000–0x3000 and 0x5000–0x6000 it
// becomes 0x1000–0x6000. A start of 0 means that nothing is recorded yet.
int RecordMainImage(dl_phdr_info* info, size_t, void*) {
    // The first object reported is the program itself.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        std::uintptr_t end = start + header.p_memsz;
        if (g_imageStart == 0 || start < g_imageStart)
            g_imageStart = start;
        if (end > g_imageEnd)
            g_imageEnd = end;
    }
    // A nonzero result stops dl_iterate_phdr, so the shared libraries after the program are not
    // added to the range.
    return 1;
}

// Appends as much as fits and keeps the text terminated: a capacity of 512 holds at most 511
// characters. It works without the C library because the signal handler calls it.
void AppendSafe(char* out, std::size_t capacity, std::size_t& length, const char* text) {
    while (*text && length + 1 < capacity)
        out[length++] = *text++;
    out[length] = 0;
}

void AppendHexSafe(char* out, std::size_t capacity, std::size_t& length, std::uintptr_t value) {
    char digits[2 * sizeof(value) + 1];
    // Digits are filled in from the right, so the width is fixed: with 8-byte addresses 0x1F
    // becomes "000000000000001F".
    for (int i = static_cast<int>(2 * sizeof(value)) - 1; i >= 0; --i) {
        digits[i] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    }
    digits[2 * sizeof(value)] = 0;
    AppendSafe(out, capacity, length, digits);
}

// Gives the place of the interrupted instruction, not the memory address it tried to reach; 0 on
// other processors.
std::uintptr_t InstructionAddress(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void FatalSignalHandler(int signal, siginfo_t* info, void* context) {
    char message[512];
    std::size_t length = 0;
    message[0] = 0;
    if (signal == SIGFPE) {
        const char* text = "Invalid FP operation";
        // Codes not listed, such as an invalid operation, keep the text set above.
        switch (info->si_code) {
        case FPE_INTDIV:
        case FPE_FLTDIV: text = "Div by 0"; break;
        case FPE_INTOVF: text = "Int overflow"; break;
        case FPE_FLTOVF: text = "FP overflow"; break;
        case FPE_FLTUND: text = "FP underflow"; break;
        default: break;
        }
        AppendSafe(message, sizeof message, length, text);
    } else {
        std::uintptr_t address = InstructionAddress(context);
        AppendSafe(message, sizeof message, length, "Access violation at ");
        AppendHexSafe(message, sizeof message, length, address);
        // The program is named only when the instruction lies inside its own image; a fault in a
        // shared library gives just the address.
        if (address >= g_imageStart && address < g_imageEnd && g_programName[0]) {
            AppendSafe(message, sizeof message, length, " in ");
            AppendSafe(message, sizeof message, length, g_programName);
        }
        AppendSafe(message, sizeof message, length, ".");
    }
    AppendSafe(message, sizeof message, length, "\n");
    ssize_t ignored = write(STDERR_FILENO, message, length);
    (void)ignored;
    // _exit rather than exit, because exit handlers are not async-signal-safe.
    _exit(3);
}

}  // namespace

void RaiseAbort() { throw EAbort(); }

void RaiseOutOfMemory() { throw EOutOfMemory(kOutOfMemory); }

void RaiseInvalidPointer() { throw EInvalidPointer(kInvalidPointer); }

const Exception* CurrentExceptionObject() {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return nullptr;
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        // The rethrown object is the one the outer handler holds, so it outlives this call.
        return &e;
    } catch (...) {
        return nullptr;
    }
}

// Kinds 4, 12, 13 and 22 have no class of their own in ExceptionForFault and end there as
// EExternalException.
int FaultKindOfCode(DWORD code) {
    switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return 3;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return 4;
    case EXCEPTION_INT_OVERFLOW: return 5;
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK: return 6;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return 7;
    case EXCEPTION_FLT_OVERFLOW: return 8;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_UNDERFLOW: return 9;
    case EXCEPTION_ACCESS_VIOLATION: return 11;
    case EXCEPTION_PRIV_INSTRUCTION: return 12;
    case STATUS_CONTROL_C_EXIT: return 13;
    case EXCEPTION_STACK_OVERFLOW: return 14;
    default: return 22;
    }
}

// Returns the exception without throwing it; the caller decides when to rethrow. Kinds 3 and 7
// share a text but differ in class, the first being an EIntError and the second an EMathError.
std::exception_ptr ExceptionForFault(DWORD code, const void* address, const std::string& module) {
    switch (FaultKindOfCode(code)) {
    case 3: return std::make_exception_ptr(EDivByZero("Div by 0"));
    case 5: return std::make_exception_ptr(EIntOverflow("Int overflow"));
    case 6: return std::make_exception_ptr(EInvalidOp("Invalid FP operation"));
    case 7: return std::make_exception_ptr(EZeroDivide("Div by 0"));
    case 8: return std::make_exception_ptr(EOverflow("FP overflow"));
    case 9: return std::make_exception_ptr(EUnderflow("FP underflow"));
    case 11: {
        // With 8-byte pointers, address 0x401000 and module "/opt/app" give "Access violation at
        // 0000000000401000 in app."
        std::string text = "Access violation at " + PointerText(address);
        if (!module.empty())
            text += " in " + FileNameOnly(module);
        return std::make_exception_ptr(EAccessViolation(text + "."));
    }
    case 14: return std::make_exception_ptr(EStackOverflow("Stack overflow"));
    // The code is written in hexadecimal and also kept in the object: 0xC0000096 gives "External
    // exception C0000096".
    default: return std::make_exception_ptr(EExternalException("External exception " + HexUpper(code, 1), code));
    }
}

void RaiseRunTimeError(int kind) {
    switch (kind) {
    // This case and the next need no break, since the functions they call do not return.
    case 1: RaiseOutOfMemory();
    case 2: RaiseInvalidPointer();
    case 3: throw EDivByZero("Div by 0");
    case 5: throw EIntOverflow("Int overflow");
    case 6: throw EInvalidOp("Invalid FP operation");
    case 7: throw EZeroDivide("Div by 0");
    case 8: throw EOverflow("FP overflow");
    case 9: throw EUnderflow("FP underflow");
    case 11: throw EAccessViolation("Access violation at %p. %s of %p");
    case 14: throw EStackOverflow("Stack overflow");
    // Kinds without a case get their number as text, so 4 gives "Runtime error 4".
    default: throw Exception("Runtime error " + std::to_string(kind));
    }
}

void ShowFatalMessage(const std::string& text) {
    if (g_fatalSink)
        g_fatalSink(Utf8ToWide(text));
}

FatalMessageSink SetFatalMessageSink(FatalMessageSink sink) {
    FatalMessageSink previous = g_fatalSink;
    // A null sink brings back standard error, so g_fatalSink is not left null.
    g_fatalSink = sink ? sink : WriteToStandardError;
    return previous;
}
QUILLORA_SERVICE_PORT(SetFatalMessageSink, g_fatalSink != WriteToStandardError);

void InitExceptions() {
    std::terminate_handler previous = std::set_terminate(TerminateWithMessage);
    // On a repeated call the previous handler is our own; saving it would lose the one that
    // DoneExceptions has to restore.
    if (previous != TerminateWithMessage)
        g_previousTerminate = previous;
}

void DoneExceptions() {
    if (g_previousTerminate) {
        std::set_terminate(g_previousTerminate);
        g_previousTerminate = nullptr;
    }
}

void InstallFatalSignalHandlers() {
    char path[sizeof g_programName];
    // readlink does not terminate its result, so one byte is kept back for the zero. If it fails,
    // the name stays empty and the handler leaves it out.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = 0;
        std::string name = FileNameOnly(path);
        std::snprintf(g_programName, sizeof g_programName, "%s", name.c_str());
    }
    dl_iterate_phdr(RecordMainImage, nullptr);

    // A stack overflow can only be reported from a stack of its own.
    static char alternateStack[64 * 1024];
    // The buffer is static because the system goes on using it after this function returns.
    // sigaltstack works per thread, so this stack serves the calling thread.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = FatalSignalHandler;
    // SA_SIGINFO passes the handler the fault code and the context it reads; SA_ONSTACK makes it
    // run on the stack set up above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGFPE, SIGBUS, SIGILL})
        sigaction(signal, &action, nullptr);
}
