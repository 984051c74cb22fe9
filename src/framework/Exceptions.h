// The program's exception classes, the silent abort and the fatal-error path.
//
// Exceptions are thrown by value and caught by reference. Every class carries an 8-bit (UTF-8)
// message and its class name, which the handler of uncaught exceptions shows.
#pragma once

#include <exception>
#include <string>

#include "platform/Types.h"

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string message) : Message(std::move(message)) {}
    ~Exception() override = default;

    const char* what() const noexcept override { return Message.c_str(); }
    virtual const char* ClassName() const { return "Exception"; }

    std::string Message;
};

#define Q_DECLARE_EXCEPTION(name, base)                          \
    class name : public base {                                   \
    public:                                                      \
        using base::base;                                        \
        const char* ClassName() const override { return #name; } \
    }

Q_DECLARE_EXCEPTION(EAbort, Exception);
Q_DECLARE_EXCEPTION(EOutOfMemory, Exception);
Q_DECLARE_EXCEPTION(EInvalidPointer, Exception);
Q_DECLARE_EXCEPTION(EConvertError, Exception);
Q_DECLARE_EXCEPTION(EIntError, Exception);
Q_DECLARE_EXCEPTION(EDivByZero, EIntError);
Q_DECLARE_EXCEPTION(EIntOverflow, EIntError);
Q_DECLARE_EXCEPTION(EMathError, Exception);
Q_DECLARE_EXCEPTION(EInvalidOp, EMathError);
Q_DECLARE_EXCEPTION(EZeroDivide, EMathError);
Q_DECLARE_EXCEPTION(EOverflow, EMathError);
Q_DECLARE_EXCEPTION(EUnderflow, EMathError);
Q_DECLARE_EXCEPTION(EAccessViolation, Exception);
Q_DECLARE_EXCEPTION(EStackOverflow, Exception);

#undef Q_DECLARE_EXCEPTION

// Any other fault; keeps the fault code in place of the operating system's record.
class EExternalException : public Exception {
public:
    EExternalException(std::string message, DWORD code) : Exception(std::move(message)), Code(code) {}
    const char* ClassName() const override { return "EExternalException"; }
    DWORD Code = 0;
};

// Fault codes as the operating system reports them.
inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
inline constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
inline constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092;
inline constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
inline constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
inline constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013A;

// Raises a new EAbort with an empty message: ends the operation, shows nothing.
[[noreturn]] void RaiseAbort();
// Raises EOutOfMemory with its fixed message; needs no heap (the message fits the string's
// inline buffer and the run time keeps an emergency pool for the exception itself).
[[noreturn]] void RaiseOutOfMemory();
[[noreturn]] void RaiseInvalidPointer();

// The exception being handled, or nullptr outside a handler (or for a foreign exception).
// The object lives as long as the handler that caught it.
const Exception* CurrentExceptionObject();

// Kind number of an operating-system fault code (3 … 14, 22 for everything else).
int FaultKindOfCode(DWORD code);
// The exception a fault becomes. For an access violation, module is the file name of the
// module holding the faulting address (folder included or not), or empty when unknown.
std::exception_ptr ExceptionForFault(DWORD code, const void* address, const std::string& module);
// Run-time errors arrive as kind numbers directly (1 out of memory, 2 invalid pointer, 3 … 14).
[[noreturn]] void RaiseRunTimeError(int kind);

// Shows a UTF-8 text as a fatal-error message. Used before the application object exists.
// The sink defaults to standard error; the application replaces it with a message box.
void ShowFatalMessage(const std::string& text);
using FatalMessageSink = void (*)(const std::u16string& text);
FatalMessageSink SetFatalMessageSink(FatalMessageSink sink);

// Installs the hooks: uncaught exceptions show their class name and end the program.
void InitExceptions();
void DoneExceptions();

// SIGSEGV, SIGFPE, SIGBUS and SIGILL are fatal: the handler writes the fault's message
// ("Access violation at 0x… in quillora." …) to standard error and exits with status 3. A signal
// cannot safely become a C++ exception, so nothing unwinds. Not installed in tests.
void InstallFatalSignalHandlers();
