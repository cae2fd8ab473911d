#pragma once

// Builders of the program's exceptions. A builder logs one ERROR line (function
// field "Exception") at the moment the exception is built, formats the text
// shown to the user and returns the exception, which the caller throws:
//
//     throw System::makeException("Media::ImageService::load", "file not found", path.c_str());

#include <cstdint>
#include <stdexcept>
#include <string>

namespace System {

// Longest user-visible text, in characters; a longer text is cut between two
// characters.
inline constexpr std::size_t kExceptionTextMaxChars = 1023;

// place: the qualified name of the failing function, without "()";
// message: what failed; note: a detail, or null for none. All UTF-8.
//
// Text with a note:    "message\n\n[Note]\nnote\n\n[Place]\nplace()"
// Text without a note: "message\n\n[Place]\nplace()"
// Log line:            "message in place() [note]" / "message in place()"
std::runtime_error makeException(const char* place, const char* message, const char* note);

// As makeException with a note formatted printf-style from a wide format
// (at most 1023 characters; longer output is cut).
std::runtime_error makeExceptionFormat(const char* place, const char* message, const wchar_t* noteFormat, ...);

// A failed platform call with its result code:
// text "call() failed.\n\n[Note]\nHRESULT: 0x%08X\n<system text>\n\n[Place]\nplace()",
// log  "call() failed in place() [<system text>] (HRESULT: 0x%08X)".
std::runtime_error makeHResultException(const char* call, const char* place, int32_t hresult);
// The same with what the call worked on (a file or folder path) as the last
// line of the note, so the user sees where it failed:
// text "call() failed.\n\n[Note]\nHRESULT: 0x%08X\n<system text>\n<subject>\n\n[Place]\nplace()",
// log  "call() failed in place() [<system text>] (HRESULT: 0x%08X) <subject>".
std::runtime_error makeHResultException(const char* call, const char* place, int32_t hresult,
                                        const std::string& subject);

// As makeHResultException with the thread's last error (LastError.h) turned
// into a result code.
std::runtime_error makeLastErrorException(const char* call, const char* place);

// An error code alone: text "<system text>\n\n[Place]\nplace()", log
// "<system text> in place()". Codes of 1 and above are read as platform error
// codes; 0 and negative values are used unchanged.
std::runtime_error makeErrorCodeException(const char* place, int32_t code);

// What the fault guard around a plug-in, codec or script call records about a
// fault (a signal raised inside the guarded call).
struct FaultRecord {
    void* address = nullptr;      // where the fault happened
    uint32_t code = 0;            // the fault's code (signal number on this platform)
    char module[256] = "unknown"; // file name of the module holding the address
};

// Fills the record for a fault at address: the module is the shared object
// (or the program) that contains the address, "unknown" outside every module.
void captureFault(FaultRecord& record, void* address, uint32_t code);

// A fault inside a guarded call:
// text "call() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x<address>\nModule: m\n\n[Place]\nplace()",
// log  "call() structured exception in place() [Code: 0x%08X Address: 0x<address> Module: m]".
std::runtime_error makeStructuredException(const char* call, const char* place, const FaultRecord& record);
// The same for a call into a plug-in; both texts also name the plug-in.
std::runtime_error makePluginStructuredException(const char* call, const char* place, const FaultRecord& record,
                                                 const std::wstring& pluginName);

} // namespace System
