// Activation across processes: the registered local server is started and
// serves; a registration its dead server left is cleared; the failures a
// real system gives for a class nobody serves, a server program that is
// missing or ends without registering, and a machine that cannot be reached.
#include <gtest/gtest.h>

#include <filesystem>

#include "com_machine.h"
#include "machine/process.h"
#include "win32/last_error.h"

namespace vhtest::com {
namespace {

using Activation = ComMachine;

// The first activation starts a separate process that registers the class; the SetData and GetData
// round trip shows it answers with "echo:" before the text it was sent.
TEST_F(Activation, StartsTheRegisteredServerWhichServesTheClass) {
  IDataObject* text = CreateText();
  ASSERT_NE(text, nullptr);
  auto server = RegisteredServer(kTextClass);
  ASSERT_TRUE(server.has_value());
  EXPECT_NE(*server, ::getpid());

  FORMATETC format = TextFormat();
  STGMEDIUM sent = TextMedium("first");
  ASSERT_EQ(text->SetData(&format, &sent, TRUE), S_OK);
  STGMEDIUM answer{};
  ASSERT_EQ(text->GetData(&format, &answer), S_OK);
  EXPECT_EQ(BlockText(answer.hGlobal), "echo:first");
  ReleaseStgMedium(&answer);

  // A second activation reaches the running server instead of starting one.
  IDataObject* second = CreateText();
  // The registered pid is unchanged, so no second server was started.
  EXPECT_EQ(RegisteredServer(kTextClass), server);
  second->Release();

  // The server ends with its last object and revokes its registration.
  text->Release();
  WaitForEnd(*server);
  EXPECT_FALSE(std::filesystem::exists(RegistrationFile(kTextClass)));
}

// Sending "die" ends the server without revoking, so its registration file is left (checked
// below); the next activation must notice the dead pid and start a new server.
TEST_F(Activation, ARegistrationWhoseServerDiedIsClearedAndANewServerStarted) {
  IDataObject* text = CreateText();
  pid_t dead = RegisteredServer(kTextClass).value();
  FORMATETC format = TextFormat();
  STGMEDIUM die = TextMedium("die");
  // With FALSE the caller keeps ownership of the medium, so the test releases it itself.
  text->SetData(&format, &die, FALSE);
  ReleaseStgMedium(&die);
  WaitForEnd(dead);
  text->Release();
  ASSERT_TRUE(std::filesystem::exists(RegistrationFile(kTextClass)));

  IDataObject* fresh = CreateText();
  ASSERT_NE(fresh, nullptr);
  auto server = RegisteredServer(kTextClass);
  ASSERT_TRUE(server.has_value());
  EXPECT_NE(*server, dead);
  fresh->Release();
  WaitForEnd(*server);
}

// The server name given is taken as this machine, so activation succeeds locally and starts the
// registered server.
TEST_F(Activation, ANameForThisComputerInAnyCaseIsThisMachine) {
  COSERVERINFO server = {0, const_cast<LPWSTR>(u"varnholt-pc"), nullptr, 0};
  HRESULT hr = S_OK;
  IDataObject* text = CreateText(hr, &server);
  ASSERT_EQ(hr, S_OK);
  pid_t pid = RegisteredServer(kTextClass).value();
  text->Release();
  WaitForEnd(pid);
}

struct Failure {
  const char* name;
  std::u16string localServer;  // the class's LocalServer32; empty: none
  const char16_t* machineName;
  HRESULT expected;
};

class ActivationFailure : public ComMachine, public ::testing::WithParamInterface<Failure> {};

TEST_P(ActivationFailure, GivesTheRealSystemsStatus) {
  const Failure& failure = GetParam();
  // Deleting the whole CLSID key leaves the class unregistered.
  if (failure.localServer.empty()) {
    vh::Process::Current().machine().registry().DeleteKey(u"SOFTWARE\\Classes\\CLSID");
  } else {
    SetLocalServer(kTextClass, failure.localServer);
  }
  COSERVERINFO server = {0, const_cast<LPWSTR>(failure.machineName), nullptr, 0};
  // Two entries check that the failure status is copied into every MULTI_QI and that no interface
  // pointer is returned.
  MULTI_QI results[2] = {{&IID_IDataObject, nullptr, S_OK}, {&IID_IUnknown, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(kTextClass, nullptr, CLSCTX_SERVER, &server, 2, results), failure.expected);
  for (const MULTI_QI& result : results) {
    EXPECT_EQ(result.pItf, nullptr);
    EXPECT_EQ(result.hr, failure.expected);
  }
  // A failed activation leaves no server registered.
  EXPECT_FALSE(RegisteredServer(kTextClass).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationFailure,
    ::testing::Values(Failure{"ClassNobodyServes", u"", nullptr, REGDB_E_CLASSNOTREG},
                      Failure{"ServerProgramMissing", u"C:\\Program Files\\Nowhere\\absent_server.exe", nullptr,
                              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                      Failure{"ServerEndsWithoutRegistering", ComMachine::TextServerCommand(u"--exit-at-once"), nullptr,
                              CO_E_SERVER_EXEC_FAILURE},
                      Failure{"RemoteMachineUnreachable", ComMachine::TextServerCommand(), u"FARAWAY",
                              HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)}),
    [](const ::testing::TestParamInfo<Failure>& tested) { return std::string(tested.param.name); });

// A plain TEST without the ComMachine fixture: both activation and class registration are refused
// with CO_E_NOTINITIALIZED.
TEST(ActivationWithoutCom, IsRefusedUntilCoInitializeEx) {
  MULTI_QI result = {&IID_IDataObject, nullptr, S_OK};
  EXPECT_EQ(CoCreateInstanceEx(kTextClass, nullptr, CLSCTX_SERVER, nullptr, 1, &result), CO_E_NOTINITIALIZED);
  EXPECT_EQ(result.hr, CO_E_NOTINITIALIZED);
  DWORD cookie = 0;
  // Built with null arguments only so there is an object to pass.
  TextClassFactory factory(nullptr, nullptr);
  EXPECT_EQ(CoRegisterClassObject(kTextClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            CO_E_NOTINITIALIZED);
}

}  // namespace
}  // namespace vhtest::com
