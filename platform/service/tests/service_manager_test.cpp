/*
 * Exercises the Windows service-control calls from the platform service code against a fresh
 * registry directory that CTempRegistry sets up for each test. Small helpers close handles at
 * scope end, create a demand-start own-process service, and read raw values under
 * HKEY_LOCAL_MACHINE, decoding them as little-endian DWORDs or UTF-16 text. The tests cover the
 * record a create writes, the Windows error code each failing call leaves, a delete that takes the
 * key with its subkeys, and dispatcher calls that fail as a console start when the environment
 * names no control manager connection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/service/registry.h"
#include "platform/service/service_dispatcher.h"
#include "platform/service/service_manager.h"
#include "platform/service/tests/winsvc_test_util.h"

namespace {

using winsvc_test::CTempRegistry;

// Path under HKEY_LOCAL_MACHINE where each service gets a key named after it, so a test can read
// or damage a record directly.
constexpr const char16_t* kServices = u"SYSTEM\\CurrentControlSet\\Services";

// Holds one manager or service handle and closes it on destruction when it is non-null, so an
// ASSERT that returns early still releases it.
class CSc {
public:
    explicit CSc(SC_HANDLE handle) : h(handle) {}
    ~CSc() {
        if (h)
            CloseServiceHandle(h);
    }
    SC_HANDLE h;
};

// The display name is the key name. The default path is quoted and names no program, which the
// "start missing program" case relies on.
SC_HANDLE Create(SC_HANDLE scm, const char16_t* name, const char16_t* path = u"\"/no/such/program\"",
                 DWORD type = SERVICE_WIN32_OWN_PROCESS) {
    return CreateServiceW(scm, name, name, SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Two queries: the first fetches only the type and size, then the buffer is sized and filled. A
// missing key or value gives false, and a missing value leaves data empty because size stays 0.
bool ReadValue(const std::u16string& path, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    data.assign(size, 0);
    ok = ok && RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// The fourth byte is cast before its shift so it is not shifted into an int's sign bit; bytes 03
// 00 00 00 give 3. Any size other than 4 returns 0xBAD, which matches none of the expected
// numbers, so a wrong size fails the check.
DWORD Dword(const std::vector<BYTE>& data) {
    return data.size() == 4 ? data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24 : 0xBAD;
}

// Pairs bytes low-first into UTF-16 units and drops a trailing odd byte. The stored terminator is
// kept, so bytes 41 00 00 00 give u"A\0", and callers compare against the text plus u'\0'.
std::u16string Text(const std::vector<BYTE>& data) {
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    return text;
}

// Any failure to open for reading counts as absent, not only a missing key.
bool KeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Checks every value a create writes, then setting and clearing the description, then the status
// of a service that never ran.
TEST(ServiceManager, CreateWritesTheServiceRecord) {
    CTempRegistry registry;
    CSc scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_NE(scm.h, nullptr);
    CSc service(Create(scm.h, u"My Service", u"\"/opt/my service/run\""));
    ASSERT_NE(service.h, nullptr);

    // The key keeps the service name exactly, space and case included.
    const std::u16string key = std::u16string(kServices) + u"\\My Service";
    DWORD type = 0;
    std::vector<BYTE> data;
    // A row with null text expects a DWORD in number; otherwise it expects that string plus its
    // terminator.
    const struct {
        const char16_t* name;
        DWORD type;
        DWORD number;
        const char16_t* text;
    } expected[] = {
        {u"Type", REG_DWORD, SERVICE_WIN32_OWN_PROCESS, nullptr},
        {u"Start", REG_DWORD, SERVICE_DEMAND_START, nullptr},
        {u"ErrorControl", REG_DWORD, SERVICE_ERROR_NORMAL, nullptr},
        {u"ImagePath", REG_EXPAND_SZ, 0, u"\"/opt/my service/run\""},
        {u"DisplayName", REG_SZ, 0, u"My Service"},
        {u"ObjectName", REG_SZ, 0, u"LocalSystem"},
    };
    for (const auto& e : expected) {
        // The failure label narrows the first four UTF-16 units of the value name; every name in
        // the table has at least four characters.
        ASSERT_TRUE(ReadValue(key, e.name, type, data)) << std::string(e.name, e.name + 4);
        EXPECT_EQ(type, e.type);
        if (e.text)
            EXPECT_EQ(Text(data), std::u16string(e.text) + u'\0');
        else
            EXPECT_EQ(Dword(data), e.number);
    }

    // The cast is needed only because lpDescription is a non-const pointer.
    SERVICE_DESCRIPTIONW description {const_cast<LPWSTR>(u"What it does")};
    ASSERT_TRUE(ChangeServiceConfig2W(service.h, SERVICE_CONFIG_DESCRIPTION, &description));
    ASSERT_TRUE(ReadValue(key, u"Description", type, data));
    EXPECT_EQ(Text(data), std::u16string(u"What it does") + u'\0');
    // An empty description removes the value rather than storing an empty string, so the read that
    // follows must fail.
    description.lpDescription = const_cast<LPWSTR>(u"");
    ASSERT_TRUE(ChangeServiceConfig2W(service.h, SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_FALSE(ReadValue(key, u"Description", type, data));

    // A service that was never started reports STOPPED with ERROR_SERVICE_NEVER_STARTED as its
    // exit code.
    SERVICE_STATUS status {};
    ASSERT_TRUE(QueryServiceStatus(service.h, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);
}

// Each row makes its failing call while the array is built. A braced list is evaluated left to
// right, so the calls run in row order and each code is read right after its own call.
TEST(ServiceManager, FailuresGiveWindowsCodes) {
    CTempRegistry registry;
    CSc scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // This handle has connect rights only, so a create through it must fail with access denied.
    CSc connectOnly(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    CSc existing(Create(scm.h, u"Exists"));
    ASSERT_NE(existing.h, nullptr);
    // A key that holds data but is no service.
    HKEY leftover = nullptr;
    // Creates Leftover with only a subkey and none of the record values. OpenServiceW must treat
    // it as no service, and a later create must still accept the name.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kServices) + u"\\Leftover\\Parameters").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &leftover, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(leftover);
    // Query-status rights only, for the rows that expect access denied on delete, description
    // change and start.
    CSc readOnly(OpenServiceW(scm.h, u"Exists", SERVICE_QUERY_STATUS));
    ASSERT_NE(readOnly.h, nullptr);

    // GetLastError is read before CloseServiceHandle can overwrite it. A call that succeeds when
    // it should fail yields NO_ERROR and its handle is still closed.
    const auto handleCase = [](SC_HANDLE h) {
        DWORD code = GetLastError();
        if (h)
            CloseServiceHandle(h);
        return h ? NO_ERROR : code;
    };
    const auto boolCase = [](BOOL ok) { return ok ? NO_ERROR : GetLastError(); };
    SERVICE_DESCRIPTIONW description {const_cast<LPWSTR>(u"x")};
    // "EXISTS" differs in case from the existing "Exists" yet collides, so names compare without
    // case. "service as manager" passes a service handle where a manager handle is required.
    // "control stopped" passes a null status buffer, which gives ERROR_INVALID_PARAMETER rather
    // than the not-active code checked below.
    const struct {
        const char* what;
        DWORD got;
        DWORD expected;
    } cases[] = {
        {"exists", handleCase(Create(scm.h, u"EXISTS")), ERROR_SERVICE_EXISTS},
        {"missing", handleCase(OpenServiceW(scm.h, u"Missing", SERVICE_ALL_ACCESS)), ERROR_SERVICE_DOES_NOT_EXIST},
        {"no record", handleCase(OpenServiceW(scm.h, u"Leftover", SERVICE_ALL_ACCESS)), ERROR_SERVICE_DOES_NOT_EXIST},
        {"backslash", handleCase(Create(scm.h, u"a\\b")), ERROR_INVALID_NAME},
        {"slash", handleCase(Create(scm.h, u"a/b")), ERROR_INVALID_NAME},
        {"empty", handleCase(Create(scm.h, u"")), ERROR_INVALID_NAME},
        {"interactive", handleCase(Create(scm.h, u"I", u"/x", SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS)),
         ERROR_INVALID_PARAMETER},
        {"no create right", handleCase(Create(connectOnly.h, u"New")), ERROR_ACCESS_DENIED},
        {"service as manager", handleCase(Create(existing.h, u"New")), ERROR_INVALID_HANDLE},
        {"remote", handleCase(OpenSCManagerW(u"otherhost", nullptr, SC_MANAGER_ALL_ACCESS)), RPC_S_SERVER_UNAVAILABLE},
        {"database", handleCase(OpenSCManagerW(nullptr, u"Other", SC_MANAGER_ALL_ACCESS)),
         ERROR_DATABASE_DOES_NOT_EXIST},
        {"delete without right", boolCase(DeleteService(readOnly.h)), ERROR_ACCESS_DENIED},
        {"description without right",
         boolCase(ChangeServiceConfig2W(readOnly.h, SERVICE_CONFIG_DESCRIPTION, &description)), ERROR_ACCESS_DENIED},
        {"start without right", boolCase(StartServiceW(readOnly.h, 0, nullptr)), ERROR_ACCESS_DENIED},
        {"start missing program", boolCase(StartServiceW(existing.h, 0, nullptr)), ERROR_FILE_NOT_FOUND},
        {"control stopped", boolCase(ControlService(existing.h, SERVICE_CONTROL_STOP, nullptr)),
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    SERVICE_STATUS status {};
    // With a status buffer, stopping a stopped service gives ERROR_SERVICE_NOT_ACTIVE.
    EXPECT_FALSE(ControlService(existing.h, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    // A control code the manager does not accept is rejected before any check of the service's
    // state.
    EXPECT_FALSE(ControlService(existing.h, 77, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The leftover key was left alone.
    EXPECT_TRUE(KeyExists(std::u16string(kServices) + u"\\Leftover\\Parameters"));
    // A leftover key takes a new service record.
    CSc overLeftover(Create(scm.h, u"Leftover"));
    // The existing Parameters subkey does not block writing a full record into the leftover key.
    EXPECT_NE(overLeftover.h, nullptr);
}

TEST(ServiceManager, DeleteTakesTheKeyWithItsSubKeys) {
    CTempRegistry registry;
    CSc scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    CSc created(Create(scm.h, u"Doomed"));
    ASSERT_NE(created.h, nullptr);
    const std::u16string key = std::u16string(kServices) + u"\\Doomed";
    HKEY parameters = nullptr;
    // Two subkey levels check that the delete is recursive, not limited to the service key's own
    // values.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + u"\\Parameters\\Deeper").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &parameters, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(parameters);

    // The key denies writing: opening for deletion fails, nothing goes.
    ASSERT_EQ(platform::registry::SetKeyAccess(HKEY_LOCAL_MACHINE, key.c_str(), false, true), ERROR_SUCCESS);
    // The denial shows up when the service is opened for DELETE, before DeleteService is ever
    // called.
    EXPECT_EQ(OpenServiceW(scm.h, u"Doomed", DELETE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Access is restored so the real delete below can remove the key.
    ASSERT_EQ(platform::registry::SetKeyAccess(HKEY_LOCAL_MACHINE, key.c_str(), false, false), ERROR_SUCCESS);

    // The lower-case name opens the same service, since lookup ignores case.
    CSc service(OpenServiceW(scm.h, u"doomed", DELETE));
    ASSERT_NE(service.h, nullptr);
    ASSERT_TRUE(DeleteService(service.h));
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(OpenServiceW(scm.h, u"Doomed", DELETE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // The handle opened before the delete stays valid as a handle but refers to nothing, so a
    // second delete reports the service as missing.
    EXPECT_FALSE(DeleteService(service.h));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // Only the service's key goes; the Services parent must remain.
    EXPECT_TRUE(KeyExists(kServices));
}

// Dispatcher calls outside a service process: with no service name in the environment, the
// dispatcher refuses and reports no controller connection.
TEST(ServiceDispatcher, WithoutTheControlManagerItIsAConsoleStart) {
    CTempRegistry registry;
    // A null value unsets the variable for this test; the destructor puts back any earlier value.
    registry.Set("VORN_SCM_SERVICE", nullptr);
    std::u16string name = u"Probe";
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), [](DWORD, LPWSTR*) {}}, {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    // Named but without the control manager's socket: a console start too.
    registry.Set("VORN_SCM_SERVICE", "Probe");
    // Descriptor 1 is this process's standard output, not a socket from the control manager.
    registry.Set("VORN_SCM_FD", "1");
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    // With no dispatcher running, no handler can be registered for the name, and SetServiceStatus
    // rejects a null status handle.
    EXPECT_EQ(RegisterServiceCtrlHandlerExW(u"Probe", [](DWORD, DWORD, LPVOID, LPVOID) -> DWORD { return 0; },
                                            nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SERVICE_STATUS status {};
    EXPECT_FALSE(SetServiceStatus(nullptr, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
