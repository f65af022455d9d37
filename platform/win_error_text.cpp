/*
 * Maps Win32 error codes to fixed English message texts held in a compile-time table.
 * LookupWin32ErrorText finds the code by binary search over the table, which a static_assert keeps
 * in ascending code order. It widens the chosen ASCII text into a UTF-16 string ending in CR LF.
 * Codes absent from the table give false and an empty string, so callers can fall back to their
 * own text.
 */
#include "platform/win_error_text.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// One table row pairing a numeric code with its message; rows are ordered and searched only by
// code.
struct SErrorText {
    // The key for both the sort check and the search. If two rows shared a code, lower_bound would
    // return the earlier one, since the strict comparison lets equal neighbours through.
    uint32_t code;
    // Must stay 7-bit: each byte is widened to one UTF-16 unit with no decoding, so a multi-byte
    // UTF-8 sequence would come out as several separate Latin-1 code points.
    const char* text;  // ASCII
};

// Sorted by code.
constexpr SErrorText kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {18, "There are no more files."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, "Overlapped I/O event is not in a signaled state."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1051, "A stop control has been sent to a service that other running services are dependent on."},
    {1052, "The requested control is not valid for this service."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1054, "A thread could not be created for the service."},
    {1055, "The service database is locked."},
    {1056, "An instance of the service is already running."},
    {1057, "The account name is invalid or does not exist, or the password is invalid for the account name specified."},
    {1058, "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it."},
    {1059, "Circular service dependency was specified."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1063, "The service process could not connect to the service controller."},
    {1064, "An exception occurred in the service when handling the control request."},
    {1065, "The database specified does not exist."},
    {1066, "The service has returned a service-specific error code."},
    {1067, "The process terminated unexpectedly."},
    {1068, "The dependency service or group failed to start."},
    {1069, "The service did not start due to a logon failure."},
    {1070, "After starting, the service hung in a start-pending state."},
    {1071, "The specified service database lock is invalid."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1077, "No attempts to start the service have been made since the last boot."},
    {1078, "The name is already in use as either a service name or a service display name."},
    {1083, "The executable program that this service is configured to run in does not implement the service."},
    {1115, "A system shutdown is in progress."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1314, "A required privilege is not held by the client."},
    {1460, "This operation returned because the timeout period expired."},
    {1722, "The RPC server is unavailable."},
    {1726, "The remote procedure call failed."},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {11001, "No such host is known."},
};

// Checked while compiling, so a row added out of order stops the build rather than making
// lower_bound miss codes that lie past it. Equal neighbouring codes still pass because the
// comparator is strict.
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const SErrorText& a, const SErrorText& b) { return a.code < b.code; }));

}  // namespace

// Returns true and the message when the code has a row. out is cleared first, so on false it is
// left empty rather than holding an earlier caller's content.
bool LookupWin32ErrorText(uint32_t code, std::u16string& out) {
    out.clear();
    // lower_bound gives the first row whose code is not less than the one asked for, in
    // logarithmic time. For code 7 it lands on the row for 8; for 5 it lands on 5 itself.
    auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                               [](const SErrorText& e, uint32_t c) { return e.code < c; });
    // Landing past the end (any code above 11001) or on a larger code (7 landing on 8) means there
    // is no row; only an exact match is used.
    if (it == std::end(kTexts) || it->code != code) return false;
    // Each char goes through unsigned char first, so a byte of 0x80 or above would become
    // U+0080..U+00FF rather than a sign-extended value. For the ASCII texts this is a one-to-one
    // copy: "Access is denied." gives 17 units.
    for (const char* p = it->text; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    // The appended carriage return and line feed make code 5 yield 19 units in all.
    out += u"\r\n";
    return true;
}

}  // namespace platform
